// Tags as other taggers write them, in every source format, carried to each result format and read
// back with TagLib in the result's own terms: totals, MusicBrainz ids under the names taggers use,
// the cover (with its size in a FLAC picture block), and nothing that describes the source file.

#include <gtest/gtest.h>

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <functional>

#include "engine/AudioEncoder.h"
#include "engine/ItemConverter.h"
#include "engine/TagReader.h"
#include "engine/Transcoder.h"
#include "tests/engine/AudioProbe.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/support/TempHome.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;

// Both ids are written into every source and must come back under each result format's own key.
const char* const kAlbumId = "f1c5a1d4-0b1e-4a35-9c34-3b1c2a1a7e11";
const char* const kReleaseTrackId = "0c9a6a35-6f52-4c2b-a3ab-1b4c0f0d2d22";

// A PNG header of a 16 x 8 RGB picture: all a tag and a picture block need to know of it.
TagLib::ByteVector cover()
{
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 0, 16, 0, 0, 0, 8, 8, 2, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
    // The header alone is enough for TagLib to place the bytes in a tag and for the converter to
    // read the picture's size from it.
    return TagLib::ByteVector(reinterpret_cast<const char*>(png), sizeof png);
}

// Returns a new heap picture on each call, because every file that receives one through addPicture
// takes it over.
TagLib::FLAC::Picture* flacCover()
{
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/png");
    picture->setData(cover());
    return picture;
}

// The Xiph layout keeps the totals in fields of their own and carries an ENCODER field. The tests
// expect the totals to be kept and the ENCODER field to be dropped.
void tagXiph(TagLib::Ogg::XiphComment& c)
{
    c.addField("TITLE", "Largo");
    c.addField("TRACKNUMBER", "3");
    c.addField("TRACKTOTAL", "12");
    c.addField("DISCNUMBER", "1");
    c.addField("DISCTOTAL", "2");
    c.addField("MUSICBRAINZ_ALBUMID", kAlbumId);
    c.addField("MUSICBRAINZ_RELEASETRACKID", kReleaseTrackId);
    c.addField("ENCODER", "Some Encoder 1.0");
}

// The ID3 layout packs the totals into "number/total" text. It stores the ids as user text frames
// keyed by description, and TSSE names the source's encoder.
void tagId3(TagLib::ID3v2::Tag& tag)
{
    using namespace TagLib::ID3v2;
    tag.setTitle("Largo");
    // Each standard text frame is added as a new frame, so any frame of the same id that is
    // already present stays.
    for (const auto& [id, text] : {std::pair{"TRCK", "3/12"}, std::pair{"TPOS", "1/2"}, std::pair{"TSSE", "Some Encoder 1.0"}}) {
        auto* frame = new TextIdentificationFrame(id, TagLib::String::UTF8);
        frame->setText(text);
        tag.addFrame(frame);
    }
    tag.addFrame(new UserTextIdentificationFrame("MusicBrainz Album Id", TagLib::StringList(kAlbumId)));
    tag.addFrame(new UserTextIdentificationFrame("MusicBrainz Release Track Id", TagLib::StringList(kReleaseTrackId)));
    auto* picture = new AttachedPictureFrame;
    picture->setType(AttachedPictureFrame::FrontCover);
    picture->setMimeType("image/png");
    picture->setPicture(cover());
    tag.addFrame(picture);
}

// How each source format is made: its audio, then its tags as taggers write them.
struct SourceKind {
    const char* name;
    // Gets the path of the WAV tone and the path to write to. The makers that encode their own
    // audio ignore the tone.
    std::function<void(const fs::path& tone, const fs::path& to)> make;
};

void transcode(const fs::path& from, const fs::path& to, const OutputSettings& settings)
{
    Transcoder transcoder(nullptr, nullptr);
    ASSERT_TRUE(transcoder.run(from, to, settings).isOk());
}

// Formats the engine doesn't write, through its FFmpeg encoder all the same.
void encodeWith(const fs::path& to, const char* muxer, AVCodecID codec, int bits)
{
    EncoderPlan plan;
    plan.muxer = muxer;
    plan.codec = codec;
    plan.sampleRate = 48000;
    plan.bitsPerSample = bits;
    const std::vector<double> samples = test::toneSamples({.seconds = 1, .sampleRate = 48000});
    const auto encoder = AudioEncoder::forPlan(plan);
    ASSERT_TRUE(encoder->open(to).isOk());
    // write takes a count of frames: the interleaved sample count halved, which assumes two
    // channels.
    ASSERT_TRUE(encoder->write(samples.data(), int(samples.size() / 2)).isOk());
    ASSERT_TRUE(encoder->finish().isOk());
}

// FLAC, MP3, M4A and AIFF sources come from the engine's own transcoder. Ogg, Opus and WavPack
// sources go through encodeWith. The WAV source is the tone file itself, copied.
const SourceKind kSources[] = {
    {"flac", [](const fs::path& tone, const fs::path& to) {
         transcode(tone, to, {OutputFormat::Flac, FlacOptions{}});
         TagLib::FLAC::File file(to.c_str());
         // Passing true makes the comment block if the new file has none.
         tagXiph(*file.xiphComment(true));
         file.addPicture(flacCover());
         file.save();
     }},
    {"ogg", [](const fs::path&, const fs::path& to) {
         encodeWith(to, "ogg", AV_CODEC_ID_VORBIS, 0);
         TagLib::Ogg::Vorbis::File file(to.c_str());
         tagXiph(*file.tag());
         // In Ogg files the cover goes inside the comment itself, not in a FLAC picture block.
         file.tag()->addPicture(flacCover());
         file.save();
     }},
    {"opus", [](const fs::path&, const fs::path& to) {
         encodeWith(to, "opus", AV_CODEC_ID_OPUS, 0);
         TagLib::Ogg::Opus::File file(to.c_str());
         tagXiph(*file.tag());
         file.tag()->addPicture(flacCover());
         file.save();
     }},
    {"wavpack", [](const fs::path&, const fs::path& to) {
         encodeWith(to, "wv", AV_CODEC_ID_WAVPACK, 16);
         TagLib::WavPack::File file(to.c_str());
         TagLib::APE::Tag* tag = file.APETag(true);
         tag->addValue("Title", "Largo");
         // APE keeps track and disc totals in "n/total" text, as ID3 does. It has no encoder item
         // here, so this source checks the ids and the cover alone.
         tag->addValue("Track", "3/12");
         tag->addValue("Disc", "1/2");
         tag->addValue("MUSICBRAINZ_ALBUMID", kAlbumId);
         tag->addValue("MUSICBRAINZ_RELEASETRACKID", kReleaseTrackId);
         // An APE cover is a binary item: a file name with its terminating NUL, then the image.
         // The 10 bytes are the 9 letters of "cover.png" plus that terminator.
         tag->setData("Cover Art (Front)", TagLib::ByteVector("cover.png", 10) + cover());
         file.save();
     }},
    {"mp3", [](const fs::path& tone, const fs::path& to) {
         transcode(tone, to, {OutputFormat::Mp3, Mp3Options{}});
         TagLib::MPEG::File file(to.c_str());
         tagId3(*file.ID3v2Tag(true));
         file.save();
     }},
    {"m4a", [](const fs::path& tone, const fs::path& to) {
         transcode(tone, to, {OutputFormat::M4a, M4aOptions{.bitRate = 128}});
         TagLib::MP4::File file(to.c_str());
         TagLib::MP4::Tag* tag = file.tag();
         tag->setTitle("Largo");
         // MP4 stores a number and its total together as a pair of integers in one item.
         tag->setItem("trkn", TagLib::MP4::Item(3, 12));
         tag->setItem("disk", TagLib::MP4::Item(1, 2));
         // This is the encoder item; the MP4 test below expects it to be missing from every
         // result.
         tag->setItem("\251too", TagLib::StringList("Some Encoder 1.0"));
         // Free-form items are keyed "----:" followed by a namespace, a colon and a name. The ids
         // must come back under these same keys.
         tag->setItem("----:com.apple.iTunes:MusicBrainz Album Id", TagLib::StringList(kAlbumId));
         tag->setItem("----:com.apple.iTunes:MusicBrainz Release Track Id", TagLib::StringList(kReleaseTrackId));
         TagLib::MP4::CoverArtList covers;
         covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG, cover()));
         tag->setItem("covr", covers);
         file.save();
     }},
    {"wav", [](const fs::path& tone, const fs::path& to) {
         // The tone is copied so that only the added ID3 chunk makes it differ from the generated
         // file.
         fs::copy_file(tone, to);
         TagLib::RIFF::WAV::File file(to.c_str());
         tagId3(*file.ID3v2Tag());
         file.save();
     }},
    {"aiff", [](const fs::path& tone, const fs::path& to) {
         transcode(tone, to, {OutputFormat::Aiff, PcmOptions{}});
         TagLib::RIFF::AIFF::File file(to.c_str());
         tagId3(*file.tag());
         file.save();
     }},
};

// gtest prints a parameter with this, so failures name the source instead of dumping its bytes.
void PrintTo(const SourceKind& s, std::ostream* os) { *os << s.name; }

std::string text(const TagLib::ID3v2::Tag& tag, const char* id)
{
    const auto& frames = tag.frameListMap()[id];
    return frames.isEmpty() ? "<none>" : frames.front()->toString().to8Bit(true);
}

std::string txxx(const TagLib::ID3v2::Tag& tag, const char* description)
{
    auto* frame = TagLib::ID3v2::UserTextIdentificationFrame::find(const_cast<TagLib::ID3v2::Tag*>(&tag), description);
    return frame && frame->fieldList().size() > 1 ? frame->fieldList()[1].to8Bit(true) : "<none>";
}

// Only the first value of a field is compared, because the sources write each field once.
std::string xiph(TagLib::Ogg::XiphComment& c, const char* name)
{
    const auto& fields = c.fieldListMap();
    return fields.contains(name) ? fields[name].front().to8Bit(true) : "<none>";
}

class TagTransferTest : public ::testing::TestWithParam<SourceKind> {
protected:
    // Each test builds a fresh source in its own temporary folder, so the three result formats
    // never share files.
    void SetUp() override
    {
        test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 1});
        source_ = dir_.path() / (std::string("source.") + GetParam().name);
        GetParam().make(dir_.path() / "tone.wav", source_);
    }

    // Goes through ItemConverter, which carries tags over, and not through the bare Transcoder. A
    // failure is reported with EXPECT, so the path is still returned and read.
    fs::path convert(const OutputSettings& settings, const char* extension)
    {
        ItemJob job;
        job.sourcePath = source_;
        job.outputPath = dir_.path() / (std::string("result.") + extension);
        job.settings = settings;
        const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
        EXPECT_TRUE(outcome.status.isOk()) << outcome.status.message();
        return job.outputPath;
    }

    test::TempDir dir_;
    fs::path source_;
};

// Each source writes its totals in its own layout, yet TRCK must read "3/12" and TPOS "1/2" in
// every result. The encoder must be dropped both from TSSE and from a TXXX frame.
TEST_P(TagTransferTest, Id3ResultsCarryTotalsIdsAndCoverButNotTheSourcesEncoder)
{
    TagLib::MPEG::File file(convert({OutputFormat::Mp3, Mp3Options{.metadataFormat = 3}}, "mp3").c_str());
    const TagLib::ID3v2::Tag& tag = *file.ID3v2Tag();
    EXPECT_EQ(text(tag, "TRCK"), "3/12");
    EXPECT_EQ(text(tag, "TPOS"), "1/2");
    EXPECT_EQ(txxx(tag, "MusicBrainz Album Id"), kAlbumId);
    EXPECT_EQ(txxx(tag, "MusicBrainz Release Track Id"), kReleaseTrackId);
    EXPECT_EQ(text(tag, "TSSE"), "<none>");
    EXPECT_EQ(txxx(tag, "ENCODER"), "<none>");
    EXPECT_FALSE(tag.frameListMap()["APIC"].isEmpty());
}

TEST_P(TagTransferTest, Mp4ResultsCarryTotalsIdsAndCoverButNotTheSourcesEncoder)
{
    TagLib::MP4::File file(convert({OutputFormat::M4a, M4aOptions{.bitRate = 128}}, "m4a").c_str());
    const TagLib::MP4::Tag& tag = *file.tag();
    // The presence checks are ASSERTs because item() on a missing key gives nothing to take a pair
    // from.
    ASSERT_TRUE(tag.contains("trkn"));
    EXPECT_EQ(tag.item("trkn").toIntPair().first, 3);
    EXPECT_EQ(tag.item("trkn").toIntPair().second, 12);
    ASSERT_TRUE(tag.contains("disk"));
    // For the disc, only the total is checked.
    EXPECT_EQ(tag.item("disk").toIntPair().second, 2);
    for (const auto& [name, id] : {std::pair{"MusicBrainz Album Id", kAlbumId}, std::pair{"MusicBrainz Release Track Id", kReleaseTrackId}}) {
        const std::string key = std::string("----:com.apple.iTunes:") + name;
        ASSERT_TRUE(tag.contains(key)) << key;
        EXPECT_EQ(tag.item(key).toStringList().front().to8Bit(true), id);
    }
    EXPECT_FALSE(tag.contains("\251too"));
    EXPECT_TRUE(tag.contains("covr"));
}

// The FLAC result splits the totals back into fields of their own. Its one picture block must hold
// the cover unchanged, with width, height and depth filled in from the image header.
TEST_P(TagTransferTest, FlacResultsCarryTotalsIdsAndASizedCover)
{
    TagLib::FLAC::File file(convert({OutputFormat::Flac, FlacOptions{}}, "flac").c_str());
    TagLib::Ogg::XiphComment& c = *file.xiphComment();
    EXPECT_EQ(xiph(c, "TRACKNUMBER"), "3");
    EXPECT_EQ(xiph(c, "TRACKTOTAL"), "12");
    EXPECT_EQ(xiph(c, "DISCNUMBER"), "1");
    EXPECT_EQ(xiph(c, "DISCTOTAL"), "2");
    EXPECT_EQ(xiph(c, "MUSICBRAINZ_ALBUMID"), kAlbumId);
    EXPECT_EQ(xiph(c, "MUSICBRAINZ_RELEASETRACKID"), kReleaseTrackId);
    EXPECT_EQ(xiph(c, "ENCODER"), "<none>");
    ASSERT_EQ(file.pictureList().size(), 1u);
    const TagLib::FLAC::Picture& picture = *file.pictureList().front();
    EXPECT_EQ(picture.data(), cover());
    EXPECT_EQ(picture.width(), 16);
    EXPECT_EQ(picture.height(), 8);
    EXPECT_EQ(picture.colorDepth(), 24);
}

// The suffix of each test's name is the source's name, for example
// EverySource/TagTransferTest.FlacResultsCarryTotalsIdsAndASizedCover/mp3.
INSTANTIATE_TEST_SUITE_P(EverySource, TagTransferTest, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

class TagChangeTest : public ::testing::Test {
protected:
    test::TempDir dir_;
};

// Loudness tags describe the source's level: once the conversion changes it, players would lower
// the result twice.
TEST_F(TagChangeTest, ReplayGainStaysOnlyWhileTheLevelDoes)
{
    // The source is FLAC, so the gain tags are plain Xiph fields that the converter can either
    // keep or drop.
    const fs::path source = dir_.path() / "source.flac";
    test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 2});
    transcode(dir_.path() / "tone.wav", source, {OutputFormat::Flac, FlacOptions{}});
    {
        TagLib::FLAC::File file(source.c_str());
        file.xiphComment(true)->addField("REPLAYGAIN_TRACK_GAIN", "-6.20 dB");
        file.xiphComment(true)->addField("REPLAYGAIN_TRACK_PEAK", "0.5");
        file.save();
    }
    struct Case {
        const char* name;
        effects::EffectsSettings effects;
        uint8_t channels;
        bool kept;
    };
    // A channels value of 0 leaves the count as the source's, as the "unchanged" case, which keeps
    // the tags, shows. Mixing down to one channel changes the level, just as normalisation does.
    const Case cases[] = {
        {"unchanged", {}, 0, true},
        {"loudness normalized", {.normalization = effects::NormalizationMethod::Loudness}, 0, false},
        {"mixed to mono", {}, 1, false},
    };
    for (const Case& c : cases) {
        ItemJob job;
        job.sourcePath = source;
        job.outputPath = dir_.path() / (std::string(c.name) + ".flac");
        job.settings = {OutputFormat::Flac, FlacOptions{.channels = c.channels}};
        job.effects = c.effects;
        ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk()) << c.name;
        const TagSet written = TagReader::read(job.outputPath);
        // A tag counts as kept when its value reads back non-empty.
        EXPECT_EQ(!written.value("REPLAYGAIN_TRACK_GAIN").empty(), c.kept) << c.name;
        EXPECT_EQ(!written.value("REPLAYGAIN_TRACK_PEAK").empty(), c.kept) << c.name;
    }
}

// Comments and lyrics reach ID3 in the recording's language (or "und"), lyrics without a made-up
// description; ReplayGain reaches M4A under the free-form names players read, and comes back out.
TEST_F(TagChangeTest, CommentsLyricsAndReplayGainAreWrittenAsPlayersReadThem)
{
    test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 1});
    // The rows set the ID3 language from the source's LANGUAGE tag, from an MP3 source's own frame
    // languages, or from neither. The tag wins over the frames.
    struct Row {
        const char* name;
        const char* language;      // of the source's LANGUAGE tag; empty: none
        const char* frameLanguage; // of an MP3 source's own comment frame; empty: a FLAC source
        const char* written;       // the frames' language
    };
    const Row rows[] = {
        {"german", "deu", "", "deu"},
        {"unknown", "", "", "und"},
        {"named", "German", "", "deu"},
        {"short code with region", "de-AT", "", "deu"},
        {"first of a list", "fr; en", "", "fra"},
        {"not a language", "Instrumental", "", "und"},
        {"the source's frames", "", "fra", "fra"},
        {"the tag before the frames", "eng", "fra", "eng"},
        {"frames of no language", "", "XXX", "und"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row comes from an MP3 source only when frameLanguage is not empty.
        const bool fromMp3 = *row.frameLanguage;
        const fs::path source = dir_.path() / (std::string(row.name) + (fromMp3 ? ".src.mp3" : ".flac"));
        if (fromMp3) {
            transcode(dir_.path() / "tone.wav", source,
                      {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}});
            TagLib::MPEG::File file(source.c_str());
            TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
            auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
            comment->setText("A comment");
            // Exactly three bytes are read, so every MP3 row's frameLanguage must hold three
            // characters.
            comment->setLanguage(TagLib::ByteVector(row.frameLanguage, 3));
            tag->addFrame(comment);
            auto* lyrics = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
            lyrics->setText("la la la");
            lyrics->setLanguage(TagLib::ByteVector(row.frameLanguage, 3));
            tag->addFrame(lyrics);
            // The ReplayGain value rides along in every source so that the M4A half of the row can
            // check it.
            auto* gain = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
            gain->setDescription("REPLAYGAIN_TRACK_GAIN");
            gain->setText("-6.20 dB");
            tag->addFrame(gain);
            if (*row.language)
                tag->setProperties([&] {
                    TagLib::PropertyMap map = tag->properties();
                    map["LANGUAGE"] = TagLib::StringList(row.language);
                    return map;
                }());
            // Only ID3v2 is written, so the language reaches the converter only through the v2
            // frames.
            file.save(TagLib::MPEG::File::ID3v2);
        } else {
            transcode(dir_.path() / "tone.wav", source, {OutputFormat::Flac, FlacOptions{}});
            TagLib::FLAC::File file(source.c_str());
            file.xiphComment(true)->addField("COMMENT", "A comment");
            file.xiphComment(true)->addField("LYRICS", "la la la");
            file.xiphComment(true)->addField("REPLAYGAIN_TRACK_GAIN", "-6.20 dB");
            if (*row.language)
                file.xiphComment(true)->addField("LANGUAGE", row.language);
            file.save();
        }
        ItemJob job{.sourcePath = source, .outputPath = dir_.path() / (std::string(row.name) + ".mp3"),
                    .settings = {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}}};
        ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());
        const auto ffmpeg = test::ffmpegTags(job.outputPath);
        // FFmpeg keys lyrics by "lyrics-" plus the language and adds the description when there is
        // one. Exactly one key of the bare form shows that no description was invented.
        EXPECT_EQ(ffmpeg.count("lyrics-" + std::string(row.written)), 1u) << "lyrics keyed by language alone";
        TagLib::MPEG::File mp3(job.outputPath.c_str());
        ASSERT_TRUE(mp3.ID3v2Tag());
        const auto& frames = mp3.ID3v2Tag()->frameListMap();
        ASSERT_FALSE(frames["COMM"].isEmpty());
        // Only the first COMM frame is checked: its three-byte language must be the row's expected
        // code.
        EXPECT_EQ(static_cast<TagLib::ID3v2::CommentsFrame*>(frames["COMM"].front())->language(),
                  TagLib::ByteVector(row.written));

        // The same job is reused with only the output and settings changed, so the same source
        // also makes the M4A.
        job.outputPath = dir_.path() / (std::string(row.name) + ".m4a");
        job.settings = {OutputFormat::M4a, M4aOptions{.bitRate = 128}};
        ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());
        // FFmpeg reports the free-form item under its lowercase name.
        EXPECT_EQ(test::ffmpegTags(job.outputPath)["replaygain_track_gain"], "-6.20 dB");
        EXPECT_EQ(TagReader::read(job.outputPath).value("REPLAYGAIN_TRACK_GAIN"), "-6.20 dB") << "and back from M4A";
    }
}

// ID3v1 holds Latin-1 only; a title beyond it keeps its closest form instead of vanishing.
TEST_F(TagChangeTest, Id3v1TitlesKeepTheirClosestLatin1Form)
{
    // The source's own tags are replaced whole by replacementTags, so the title comes from here
    // alone.
    test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 0.5});
    ItemJob job;
    job.sourcePath = dir_.path() / "tone.wav";
    job.outputPath = dir_.path() / "v1.mp3";
    job.settings = {OutputFormat::Mp3, Mp3Options{.metadataFormat = 2}};
    // In the expected result, ř becomes r, the dash becomes "-", the curly quotes become plain
    // ones, Ł becomes L and Ĳ becomes IJ. Latin-1 letters such as á stay as they are.
    job.replacementTags = TagSet{{{"TITLE", "Dvořák – “Largo”"}, {"ARTIST", "Łukasz Ĳssel"}}, {}};
    ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());
    TagLib::MPEG::File file(job.outputPath.c_str());
    ASSERT_TRUE(file.ID3v1Tag());
    EXPECT_EQ(file.ID3v1Tag()->title().to8Bit(true), "Dvorák - \"Largo\"");
    EXPECT_EQ(file.ID3v1Tag()->artist().to8Bit(true), "Lukasz IJssel");
    // The same file also has an ID3v2 tag, which keeps the text unchanged.
    EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Dvořák – “Largo”") << "ID3v2 keeps the text as it is";
}

} // namespace
} // namespace sonvale::engine
