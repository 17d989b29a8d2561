// Complete files as other programs write them, each with something the damage checks must not take
// for damage: a coder's delay and padding, a long pre-skip, priming packets before the start, a
// stated length that counts the priming or whole packets, or that a container rounded, half a
// sample at the end of the sound data, tags after the audio (a cover in them too), a damaged picture
// before it, a last page without the end-of-stream flag. And files that hold no audio, or that are
// cut, refused in words that say so.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/OggPage.h"
#include "engine/Transcoder.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"

namespace sonvale::engine {
namespace {

constexpr const char* kMusic = "/usr/share/games/singularity/music/By-Product.ogg";

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// An ID3v1 tag: what taggers append after the audio of any format.
std::string id3v1Tag()
{
    std::string tag = "TAG";
    for (const char* field : {"Title", "Artist", "Album"})
        tag += std::string(field) + std::string(30 - std::strlen(field), '\0');
    return tag + "2024" + std::string(30, '\0') + '\x0c';
}

uint32_t bigEndian32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
           | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

void putBigEndian32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

// An ID3v2 tag's size, in seven bits a byte.
std::string syncsafe(size_t size)
{
    return {char(size >> 21 & 0x7f), char(size >> 14 & 0x7f), char(size >> 7 & 0x7f), char(size & 0x7f)};
}

std::string littleEndian32(uint32_t value)
{
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// An APEv2 tag with a header, a title and a cover, as taggers append it after the audio.
std::string apeTag(const std::string& cover)
{
    const auto item = [](const std::string& key, const std::string& value, uint32_t flags) {
        return littleEndian32(uint32_t(value.size())) + littleEndian32(flags) + key + '\0' + value;
    };
    const std::string items = item("Title", "Song", 0) + item("Cover Art (Front)", "cover.png" + std::string(1, '\0') + cover, 2);
    const auto frame = [&](uint32_t flags) {
        return "APETAGEX" + littleEndian32(2000) + littleEndian32(uint32_t(items.size() + 32)) + littleEndian32(2)
               + littleEndian32(flags) + std::string(8, '\0');
    };
    return frame(0xa0000000) + items + frame(0x80000000);
}

// An ID3v2.4 tag with a title and a cover, and the footer that lets it follow the audio.
std::string appendedId3v24Tag(const std::string& cover)
{
    const auto frame = [](const char* id, const std::string& data) {
        return std::string(id) + syncsafe(data.size()) + std::string(2, '\0') + data;
    };
    const std::string body = frame("TIT2", "\x03Song")
                             + frame("APIC", std::string("\x03image/png\0\x03\0", 14) + cover);
    return "ID3\x04" + std::string(1, '\0') + "\x10" + syncsafe(body.size()) + body + "3DI\x04" + std::string(1, '\0')
           + "\x10" + syncsafe(body.size());
}

// Lyrics3v2 and the ID3v1 tag after it.
std::string lyricsTag()
{
    const std::string body = "LYRICSBEGIN" "IND00003110" "LYR00030[00:01]First line of the song.";
    char size[8];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return body + size + "LYRICS200" + id3v1Tag();
}

// The AIFF with one byte more of sound data than whole samples: half a sample at the end, and the
// pad byte that keeps the chunk even.
std::string withHalfASample(std::string aiff)
{
    const size_t ssnd = aiff.find("SSND");
    const uint32_t size = bigEndian32(aiff, ssnd + 4);
    if (ssnd + 8 + size != aiff.size())
        return {};
    putBigEndian32(aiff, ssnd + 4, size + 1);
    aiff += std::string("\x12\0", 2);
    putBigEndian32(aiff, 4, uint32_t(aiff.size() - 8));
    return aiff;
}

// The FLAC file with a picture block after its stream information whose block is short: the
// picture's data claims `claimed` bytes more than the block holds, and the block's length leaves
// out the last `unstated` bytes of the picture.
std::string withShortPicture(const std::string& flac, uint32_t claimed, uint32_t unstated)
{
    constexpr size_t kStreamInfoEnd = 4 + 4 + 34;
    if (flac.compare(0, 4, "fLaC") != 0 || flac.size() < kStreamInfoEnd)
        return {};
    // Past the other metadata blocks to the first frame.
    size_t audio = 4;
    for (bool last = false; !last && audio + 4 <= flac.size();) {
        last = flac[audio] & 0x80;
        audio += 4 + (bigEndian32(flac, audio) & 0xffffff);
    }
    const std::string mime = "image/png", data = "\x89PNG" + std::string(60, '\0');
    std::string picture(4 * 2, '\0');
    putBigEndian32(picture, 0, 3); // the front cover
    putBigEndian32(picture, 4, uint32_t(mime.size()));
    picture += mime + std::string(4 * 6, '\0');
    putBigEndian32(picture, picture.size() - 4, uint32_t(data.size()) + claimed);
    picture += data;
    std::string block(4, '\0');
    putBigEndian32(block, 0, uint32_t(picture.size() - unstated));
    block[0] = char(0x80 | 6); // the last metadata block, a picture
    std::string streamInfo = flac.substr(0, kStreamInfoEnd);
    streamInfo[4] = char(streamInfo[4] & 0x7f);
    return streamInfo + block + picture + flac.substr(audio);
}

// The Ogg page at `page` with its checksum made to fit what it holds.
void reseal(std::string& ogg, size_t page)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(ogg.data() + page);
    const uint32_t sum = OggPage::checksum(bytes, OggPage::length(bytes, ogg.size() - page));
    for (int i = 0; i < 4; ++i)
        ogg[page + 22 + size_t(i)] = char(sum >> (8 * i));
}

// The Opus file with its pre-skip set to the largest the header holds.
std::string withLongestPreSkip(std::string opus)
{
    const size_t head = opus.find("OpusHead");
    const size_t page = opus.rfind("OggS", head);
    if (head == std::string::npos || page == std::string::npos)
        return {};
    opus[head + 10] = '\xff';
    opus[head + 11] = '\xff';
    reseal(opus, page);
    return opus;
}

// The Ogg file with its last page left without the end-of-stream flag, as some writers leave it.
std::string withoutEndOfStream(std::string ogg)
{
    const size_t page = ogg.rfind("OggS");
    if (page == std::string::npos)
        return {};
    ogg[page + 5] = char(ogg[page + 5] & ~0x04);
    reseal(ogg, page);
    return ogg;
}

// The first box of `type` among the boxes of an MP4 file from `from` to `to`.
size_t boxAt(const std::string& mp4, size_t from, size_t to, const std::string& type)
{
    for (size_t at = from; at + 8 <= to;) {
        if (mp4.compare(at + 4, 4, type) == 0)
            return at;
        const uint32_t size = bigEndian32(mp4, at);
        if (size < 8)
            break;
        at += size;
    }
    return std::string::npos;
}

std::string box(const std::string& type, const std::string& payload)
{
    std::string header(4, '\0');
    putBigEndian32(header, 0, uint32_t(8 + payload.size()));
    return header + type + payload;
}

// The M4A as other AAC coders write it: no edit list, a sample table that counts the priming, and
// the priming stated in the iTunes tag (FFmpeg skips that much).
std::string withPrimingInATag(std::string m4a, int priming)
{
    const size_t edts = m4a.find("edts");
    if (edts == std::string::npos)
        return {};
    m4a.replace(edts, 4, "free");
    char smpb[64];
    std::snprintf(smpb, sizeof smpb, " 00000000 %08X 00000000 0000000000000000", priming);
    const std::string version(4, '\0');
    const std::string atom = box("----", box("mean", version + "com.apple.iTunes") + box("name", version + "iTunSMPB")
                                             + box("data", std::string("\0\0\0\1\0\0\0\0", 8) + smpb));
    std::vector<size_t> parents;
    size_t from = 0, to = m4a.size();
    for (const std::string type : {"moov", "udta", "meta", "ilst"}) {
        const size_t at = boxAt(m4a, from, to, type);
        if (at == std::string::npos)
            return {};
        parents.push_back(at);
        from = at + 8 + (type == "meta" ? 4 : 0); // a full box
        to = at + bigEndian32(m4a, at);
    }
    m4a.insert(to, atom);
    for (const size_t at : parents)
        putBigEndian32(m4a, at, bigEndian32(m4a, at) + uint32_t(atom.size()));
    return m4a;
}

constexpr double kSeconds = 4;

struct Made {
    std::string name;    // the file's name, its kind shown by its extension
    std::string command; // writes it from the sources, given its path; empty for those made here
    // The ffmpeg command line plays the coder's padding after the length the MP4 edit list states,
    // `seconds`.
    bool referenceRunsOn = false;
    double seconds = kSeconds;
    // The file, among those made, whose decoding by the ffmpeg command line is the one expected:
    // for a file with tags after its audio, the file before the tags were added (the command line
    // decodes the tags too, a cover in them as sound). Empty: the file itself.
    std::string reference = {};
};

class IntactSourcesTest : public ConverterFixture {
protected:
    void SetUp() override
    {
        ConverterFixture::SetUp();
        made_ = home_.path() / "made";
        fs::create_directories(made_);
    }

    // The music the files are made of, at `rate`, quoted for a command line.
    std::string music(int rate) const { return quoted(made_ / ("music-" + std::to_string(rate) + ".wav")); }
    void makeMusic(std::initializer_list<int> rates) const
    {
        for (const int rate : rates)
            ASSERT_TRUE(test::runQuietly("ffmpeg -ss 40 -t " + std::to_string(int(kSeconds)) + " -i " + quoted(kMusic)
                                         + " -ar " + std::to_string(rate) + " " + music(rate)));
    }

    // Converts the sources and holds each result to what the ffmpeg command line decodes of it: not
    // a sample late or short, not one called damaged, all of them counted as converted.
    void expectAsTheCommandLineDecodes(const std::vector<Made>& cases);

    fs::path made_;
};

void IntactSourcesTest::expectAsTheCommandLineDecodes(const std::vector<Made>& cases)
{
    settings_.output = {OutputFormat::Wav, PcmOptions{.codec = 17}};

    convert({source_.string()});

    EXPECT_EQ(TQKitConversionListSucceededCount(list_), cases.size());
    for (const Made& file : cases) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(completionOf(file.name), "Converted");
        const fs::path reference = made_ / (file.name + ".wav");
        const fs::path decoded = file.reference.empty() ? source_ / file.name : made_ / file.reference;
        ASSERT_TRUE(test::runQuietly("ffmpeg -i " + quoted(decoded) + " -c:a pcm_f32le " + quoted(reference)));
        const test::DecodedAudio expected = test::decodeAudio(reference);
        const fs::path converted = destination_ / fs::path(file.name).replace_extension(".wav");
        const test::DecodedAudio result = test::decodeAudio(converted);
        EXPECT_GT(expected.samples.size(), 0u);
        EXPECT_EQ(result.sampleRate, expected.sampleRate);
        if (file.referenceRunsOn) {
            EXPECT_EQ(result.samples.size(), size_t(std::lround(file.seconds * result.sampleRate)) * result.channels);
            EXPECT_GT(expected.samples.size(), result.samples.size());
        } else {
            EXPECT_EQ(result.samples.size(), expected.samples.size());
        }
        if (result.samples.size() > expected.samples.size())
            continue;
        double largest = 0;
        for (size_t i = 0; i < result.samples.size(); ++i)
            largest = std::max(largest, std::fabs(result.samples[i] - expected.samples[i]));
        EXPECT_LT(largest, 1e-4);
    }
}

// Each file converts to exactly what the ffmpeg command line decodes of it.
TEST_F(IntactSourcesTest, ConvertWholeAndInTimeWithoutAnyNote)
{
    ASSERT_TRUE(fs::exists(kMusic));
    ASSERT_TRUE(test::runQuietly("lame --version")) << "the lame package";
    ASSERT_TRUE(test::gstreamerAvailable());
    const fs::path& made = made_;
    const auto source = [&](int rate) { return music(rate); };
    const std::string length = " -t " + std::to_string(int(kSeconds)) + " ";
    makeMusic({8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000});
    // Hot masters, clipped 18 dB over full scale: their AAC decodes up to 8 dB over it, and is intact.
    const auto hot = [&](int rate) { return quoted(made / ("hot-" + std::to_string(rate) + ".wav")); };
    for (const int rate : {8000, 22050, 44100, 48000})
        ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(rate) + " -af volume=18dB -c:a pcm_s16le " + hot(rate)));
    const auto gst = [&](int rate, const std::string& elements) {
        return "gst-launch-1.0 -q filesrc location=" + source(rate) + " ! wavparse ! audioconvert ! " + elements
               + " ! filesink location=";
    };
    const std::string fromVorbis = "-i " + quoted(kMusic) + " -c:a aac ";
    std::vector<Made> cases{
        {"ffmpeg from vorbis.m4a", "ffmpeg" + length + fromVorbis, true},
        {"ffmpeg from vorbis cut.m4a", "ffmpeg -ss 12.3" + length + fromVorbis, true},
        {"ffmpeg hot 8 kHz.m4a", "ffmpeg -i " + hot(8000) + " -c:a aac -b:a 64k ", true},
        {"ffmpeg hot 22 kHz.m4a", "ffmpeg -i " + hot(22050) + " -c:a aac -b:a 64k ", true},
        {"ffmpeg hot 44 kHz.m4a", "ffmpeg -i " + hot(44100) + " -c:a aac -b:a 64k ", true},
        {"ffmpeg hot vbr 48 kHz.m4a", "ffmpeg -i " + hot(48000) + " -c:a aac -q:a 2 ", true},
        {"ffmpeg mono 96 kHz.m4a", "ffmpeg -i " + source(48000) + " -ac 1 -ar 96000 -c:a aac "},
        {"ffmpeg 8 kHz.mp3", "ffmpeg -i " + source(8000) + " -c:a libmp3lame "},
        {"ffmpeg opus.opus", "ffmpeg -i " + source(48000) + " -c:a libopus "},
        {"lame cbr 8 kHz.mp3", "lame -b 24 " + source(8000) + " "},
        {"lame vbr 8 kHz.mp3", "lame -V 5 " + source(8000) + " "},
        {"lame cbr 11 kHz.mp3", "lame -b 32 " + source(11025) + " "},
        {"lame vbr 12 kHz.mp3", "lame -V 4 " + source(12000) + " "},
        {"lame cbr 16 kHz.mp3", "lame -b 64 " + source(16000) + " "},
        {"lame vbr 22 kHz.mp3", "lame -V 2 " + source(22050) + " "},
        {"lame cbr 24 kHz.mp3", "lame -b 64 " + source(24000) + " "},
        {"lame vbr 32 kHz.mp3", "lame -V 2 " + source(32000) + " "},
        {"lame cbr 44 kHz.mp3", "lame -b 128 " + source(44100) + " "},
        {"lame vbr 48 kHz.mp3", "lame -V 2 " + source(48000) + " "},
        {"lame crc 44 kHz.mp3", "lame -p -b 128 " + source(44100) + " "},
        {"gstreamer 8 kHz.mp3", gst(8000, "lamemp3enc ! xingmux")},
        {"gstreamer 44 kHz.mp3", gst(44100, "lamemp3enc target=bitrate cbr=true bitrate=128 ! xingmux")},
        {"gstreamer vorbis.ogg", gst(44100, "vorbisenc ! oggmux")},
        {"gstreamer opus.opus", gst(48000, "opusenc ! oggmux")},
        {"gstreamer flac.flac", gst(44100, "flacenc")},
        {"gstreamer wavpack.wv", gst(44100, "wavpackenc")},
        {"long pre-skip.opus", ""},
        {"half a sample.aiff", ""},
        {"tags after.wv", ""},
        {"id3v1 after.flac", ""},
        {"padding after.flac", ""},
        {"picture short of its data.flac", ""},
        {"picture longer than its block.flac", ""},
        {"cover art.mp3", "ffmpeg -i " + source(44100) + " -i " + quoted(made / "cover.png")
                              + " -map 0 -map 1 -c:a libmp3lame -c:v copy -id3v2_version 3 "},
        {"sonvale 8 kHz.mp3", ""},
        {"sonvale crc.mp3", ""},
        {"sonvale hot.m4a", "", true},
    };
    // A large picture in the tag before the first frame.
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i 'nullsrc=s=400x300,geq=random(1)*255:128:128' -frames:v 1 "
                                 + quoted(made / "cover.png")));
    for (const Made& file : cases) {
        if (!file.command.empty()) {
            ASSERT_TRUE(test::runQuietly(file.command + quoted(source_ / file.name))) << file.command;
        }
    }

    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(48000) + " -c:a libopus " + quoted(made / "plain.opus")));
    writeText(source_ / "long pre-skip.opus", withLongestPreSkip(contentsOf(made / "plain.opus")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(44100) + " " + quoted(made / "plain.aiff")));
    writeText(source_ / "half a sample.aiff", withHalfASample(contentsOf(made / "plain.aiff")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(44100) + " -metadata title=Title -metadata artist=Artist -f wv "
                    + quoted(made / "apev2.wv")));
    writeText(source_ / "tags after.wv", contentsOf(made / "apev2.wv") + id3v1Tag());
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(44100) + " " + quoted(made / "plain.flac")));
    writeText(source_ / "id3v1 after.flac", contentsOf(made / "plain.flac") + id3v1Tag());
    writeText(source_ / "padding after.flac", contentsOf(made / "plain.flac") + std::string(4096, '\0'));
    writeText(source_ / "picture short of its data.flac", withShortPicture(contentsOf(made / "plain.flac"), 10000, 0));
    writeText(source_ / "picture longer than its block.flac", withShortPicture(contentsOf(made / "plain.flac"), 0, 40));
    ASSERT_TRUE(Transcoder(nullptr, nullptr)
                    .run(made / "music-8000.wav", source_ / "sonvale 8 kHz.mp3",
                         {OutputFormat::Mp3, Mp3Options{.vbrQuality = 4}})
                    .isOk());
    ASSERT_TRUE(Transcoder(nullptr, nullptr)
                    .run(made / "music-44100.wav", source_ / "sonvale crc.mp3",
                         {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 192, .useCrc = true}})
                    .isOk());
    ASSERT_TRUE(Transcoder(nullptr, nullptr)
                    .run(made / "hot-44100.wav", source_ / "sonvale hot.m4a", {OutputFormat::M4a, M4aOptions{.bitRate = 96}})
                    .isOk());
    expectAsTheCommandLineDecodes(cases);
}

// Files of other coders and taggers whose stated lengths disagree with what they decode, or that
// end without what some writers add: each converts to what the ffmpeg command line decodes of it.
TEST_F(IntactSourcesTest, WhatOtherCodersAndTaggersWriteConvertsWhole)
{
    ASSERT_TRUE(fs::exists(kMusic));
    ASSERT_TRUE(test::runQuietly("lame --version")) << "the lame package";
    const fs::path& made = made_;
    const auto source = [&](int rate) { return music(rate); };
    makeMusic({44100, 48000});
    std::vector<Made> cases{
        // Its edit list ends on 29.99 s, a packet after its sample table's stated lengths even out.
        {"ffmpeg from vorbis 30 s.m4a", "ffmpeg -t 30 -i " + quoted(kMusic) + " -c:a aac ", true, 29.99},
        // CAF states whole packets: more samples than the last one holds.
        {"ffmpeg alac.caf", "ffmpeg -i " + source(44100) + " -c:a alac "},
        // Blocks of 2,041 samples each; the data chunk's bytes count no samples.
        {"ffmpeg ima adpcm.wav", "ffmpeg -i " + source(44100) + " -c:a adpcm_ima_wav "},
        // ASF states its length in milliseconds: 20 samples under what the stream holds.
        {"pcm rounded.asf", "ffmpeg -i " + source(44100) + " -af apad=whole_len=176420 -c:a pcm_s16le "},
        {"other coder without an edit list.m4a", ""},
        {"ffmpeg flac.mka", "ffmpeg -i " + source(44100) + " -c:a flac "},
        {"ffmpeg wma.wma", "ffmpeg -i " + source(44100) + " -c:a wmav2 "},
        {"no end of stream vorbis.ogg", ""},
        // Without the flag, the ffmpeg command line plays the padding after the last granule.
        {"no end of stream opus.opus", "", true},
    };
    // Tags after the audio, a cover in two of them, on constant and variable rate MP3s with and
    // without the tag that counts their frames.
    const std::pair<const char*, std::string> mp3Coders[] = {
        {"lame cbr", "lame -t -b 128 "}, {"lame cbr info", "lame -b 128 "},
        {"lame vbr", "lame -t -V 2 "}, {"lame vbr info", "lame -V 2 "}};
    for (const auto& [coder, command] : mp3Coders) {
        ASSERT_TRUE(test::runQuietly(command + source(44100) + " " + quoted(made / (std::string(coder) + ".mp3"))));
        for (const char* tag : {"ape cover", "id3v2.4 footer", "lyrics3 id3v1"})
            cases.push_back({std::string(coder) + " " + tag + ".mp3", "", false, kSeconds, std::string(coder) + ".mp3"});
    }
    for (const Made& file : cases) {
        if (!file.command.empty()) {
            ASSERT_TRUE(test::runQuietly(file.command + quoted(source_ / file.name))) << file.command;
        }
    }
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i 'nullsrc=s=400x300,geq=random(1)*255:128:128' -frames:v 1 "
                                 + quoted(made / "cover.png")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(44100) + " -c:a aac " + quoted(made / "plain.m4a")));
    writeText(source_ / "other coder without an edit list.m4a", withPrimingInATag(contentsOf(made / "plain.m4a"), 2112));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(44100) + " -c:a libvorbis " + quoted(made / "plain.ogg")));
    writeText(source_ / "no end of stream vorbis.ogg", withoutEndOfStream(contentsOf(made / "plain.ogg")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(48000) + " -c:a libopus " + quoted(made / "plain.opus")));
    writeText(source_ / "no end of stream opus.opus", withoutEndOfStream(contentsOf(made / "plain.opus")));
    const std::string cover = contentsOf(made / "cover.png");
    for (const auto& [coder, command] : mp3Coders) {
        const std::string plain = contentsOf(made / (std::string(coder) + ".mp3"));
        writeText(source_ / (std::string(coder) + " ape cover.mp3"), plain + apeTag(cover));
        writeText(source_ / (std::string(coder) + " id3v2.4 footer.mp3"), plain + appendedId3v24Tag(cover));
        writeText(source_ / (std::string(coder) + " lyrics3 id3v1.mp3"), plain + lyricsTag());
    }

    expectAsTheCommandLineDecodes(cases);
}

// A file with no audio, in a format Sonvale cannot decode, or whose bytes end inside what it lays
// out fails saying which; the option that tries files of every kind brings notes and the like.
TEST_F(IntactSourcesTest, FilesWithoutAudioOrCutShortFailSayingWhy)
{
    const fs::path made = home_.path() / "made";
    const fs::path wav = made / "music.wav";
    fs::create_directories(made);
    ASSERT_TRUE(test::runQuietly("ffmpeg -ss 40 -t 4 -i " + quoted(kMusic) + " " + quoted(wav)));
    ASSERT_TRUE(test::runQuietly("lame -t -b 128 " + quoted(wav) + " " + quoted(made / "music.mp3")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + quoted(wav) + " " + quoted(made / "music.flac")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + quoted(wav) + " -c:a aac " + quoted(made / "music.m4a")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + quoted(wav) + " -c:a flac " + quoted(made / "music.mka")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + quoted(wav) + " -c:a wmav2 " + quoted(made / "music.wma")));
    const std::string id3 = "ID3\x03" + std::string(2, '\0') + syncsafe(200) + "TIT2" + std::string("\0\0\0\x05\0\0\x03Song", 11)
                            + std::string(200 - 15, '\0');
    const std::string mp3 = contentsOf(made / "music.mp3");
    // Off the middle: a constant-rate MP3 at 48 kHz has frames of one length, and a cut between
    // them leaves no trace.
    const auto half = [&](const char* name) {
        const std::string whole = contentsOf(made / name);
        return whole.substr(0, whole.size() / 2 + 100);
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* status;
    } cases[] = {
        {"tags only.mp3", id3 + id3v1Tag(), "Failed: there is no audio in the file"},
        {"ape tag only.mp3", apeTag("not a picture"), "Failed: there is no audio in the file"},
        {"song.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xff\x2f\0", 26),
         "Failed: MIDI is a format Sonvale cannot decode"},
        {"song.ofr", "OFR " + std::string("\x0f\0\0\0", 4) + std::string(4000, '\x5a'),
         "Failed: OptimFROG is a format Sonvale cannot decode"},
        {"song.ofs", "OFR " + std::string("\x0f\0\0\0", 4) + std::string(4000, '\x5a'),
         "Failed: OptimFROG DualStream is a format Sonvale cannot decode"},
        {"cut in its tag.mp3", id3.substr(0, 100), "Failed: the file is truncated or damaged"},
        {"cut in its first frame.mp3", id3 + mp3.substr(0, 200), "Failed: the file is truncated or damaged"},
        {"half.mp3", half("music.mp3"), "Failed: the file is truncated or damaged"},
        {"half.flac", half("music.flac"), "Failed: the file is truncated or damaged"},
        {"half.m4a", half("music.m4a"), "Failed: the file is truncated or damaged"},
        {"half.wav", half("music.wav"), "Failed: the file is truncated or damaged"},
        {"half.mka", half("music.mka"), "Failed: the file is truncated or damaged"},
        {"half.wma", half("music.wma"), "Failed: the file is truncated or damaged"},
    };
    for (const auto& c : cases)
        writeText(source_ / c.name, c.bytes);
    settings_.acceptNonMediaFiles = true;
    settings_.output = {OutputFormat::Wav, PcmOptions{}};

    convert({source_.string()});

    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 0u);
    for (const auto& c : cases)
        EXPECT_EQ(completionOf(c.name), c.status) << c.name;
}

} // namespace
} // namespace sonvale::engine
