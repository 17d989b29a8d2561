/*
 * Tests the converter and tag writer end to end on real files. Tagged results are made from a
 * generated tone WAV through ItemConverter::run, read back with TagReader, and compared field by
 * field, with the cover compared byte by byte. A parameterized suite crosses seven output targets
 * with each other, so every target serves as both source and result, once with tags carried over
 * and once stripped. Other tests inspect raw bytes for the tag layout each option writes, retag
 * files directly with TagWriter (in forked children and on sparse files near the 32-bit size
 * limit), check which source of tags wins, resize artwork with FFmpeg codecs, and round-trip jobs
 * through JSON.
 */
#include "engine/ItemConverter.h"
#include "engine/ItemTags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <map>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/FfmpegHandles.h"
#include "engine/TagReader.h"
#include "engine/TagWriter.h"
#include "tests/engine/AudioProbe.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/support/TempHome.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;

// Nineteen fields of the kind a carefully tagged album carries, and a cover.
TagSet fullTags()
{
    TagSet tags;
    tags.fields = {{"TITLE", "Überschrift ♪"}, {"ARTIST", "The Artist"}, {"ALBUM", "An Album"},
                   {"ALBUMARTIST", "Various"}, {"GENRE", "Jazz"}, {"DATE", "1999"},
                   {"COMMENT", "A comment"}, {"TRACKNUMBER", "3/12"}, {"DISCNUMBER", "1/2"},
                   {"COMPOSER", "A Composer"}, {"LYRICS", "la la la"}, {"COMPILATION", "1"},
                   {"BPM", "120"}, {"ISRC", "USRC17607839"}, {"COPYRIGHT", "2000 Someone"},
                   {"TITLESORT", "Ueberschrift"}, {"ARTISTSORT", "Artist, The"}, {"ALBUMSORT", "Album, An"},
                   {"GROUPING", "Set 1"}};
    // The cover is the four JPEG lead-in bytes plus 500 bytes of i * 7 wrapped into a char, for
    // 504 bytes in all. For example, i = 40 gives 280, which is stored as 24. The expectations
    // below require every one of these bytes back unchanged.
    tags.artwork.mimeType = "image/jpeg";
    tags.artwork.data = {'\xFF', '\xD8', '\xFF', '\xE0'};
    for (int i = 0; i < 500; ++i)
        tags.artwork.data.push_back(char(i * 7));
    return tags;
}

// Turns the field list into a map so comparisons ignore field order. emplace keeps the first value
// when a name repeats, so later duplicates are dropped.
std::map<std::string, std::string> asMap(const TagSet& tags)
{
    std::map<std::string, std::string> m;
    for (const auto& [name, value] : tags.fields)
        m.emplace(name, value);
    return m;
}

// A named output choice. The name labels test cases, through PrintTo in failure messages and
// through pairName in test names.
struct Target {
    const char* name;
    OutputSettings settings;
};

// Both MP3 entries and both FLAC entries differ only in their tag option codes. A pair of the same
// format therefore also converts between tag layouts. The code-to-layout mapping is what
// EachTagFormatOptionWritesItsLayout checks.
const Target kTargets[] = {
    {"mp3-id3v23", {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128, .metadataFormat = 3}}},
    {"mp3-id3v24-v1", {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128, .metadataFormat = 0}}},
    {"m4a", {OutputFormat::M4a, M4aOptions{.bitRate = 128}}},
    {"flac", {OutputFormat::Flac, FlacOptions{}}},
    {"flac-id3", {OutputFormat::Flac, FlacOptions{.tagsFormat = 1}}},
    {"wav", {OutputFormat::Wav, PcmOptions{.codec = 3, .tagsFormat = 0}}},
    {"aiff", {OutputFormat::Aiff, PcmOptions{.codec = 4}}},
};

// gtest finds this overload by argument-dependent lookup and prints a Target by its name instead
// of dumping its bytes.
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

// Each parameter is a pair: the target of the tagged intermediate source, and the target of the
// final result.
class ItemTagsTest : public ::testing::TestWithParam<std::tuple<Target, Target>> {
protected:
    // Every test starts from a fresh one-second tone in its own temporary directory.
    void SetUp() override { test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 1}); }

    // Takes the job by value, so tag options the caller set are kept while the paths and settings
    // are filled in. The two further arguments to run are passed as null.
    ItemOutcome convert(const fs::path& from, const fs::path& to, const Target& target, ItemJob job = {})
    {
        job.sourcePath = from;
        job.outputPath = to;
        job.settings = target.settings;
        return ItemConverter::run(job, nullptr, nullptr);
    }

    // Every path a test in this suite writes lies under this directory.
    test::TempDir dir_;
};

TEST_P(ItemTagsTest, TagsAndArtworkSurviveEveryPairOfFormats)
{
    // `from` shapes the intermediate file that carries the tags; `to` shapes the result whose tags
    // are checked.
    const auto& [from, to] = GetParam();
    const fs::path source = dir_.path() / "source";
    ItemJob tagging;
    tagging.replacementTags = fullTags();
    // The first conversion writes the full tag set into a file of the `from` kind. The test stops
    // here on failure, because the second conversion would have nothing to carry over.
    ASSERT_TRUE(convert(dir_.path() / "tone.wav", source, from, tagging).status.isOk());

    const fs::path result = dir_.path() / "result";
    // This job gives no replacement tags and leaves transfer at its default, so whatever the
    // result carries must come from the source file's own tags.
    const ItemOutcome outcome = convert(source, result, to);
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();

    const TagSet written = TagReader::read(result);
    const auto got = asMap(written);
    // A field the result lacks shows up as "<missing>" rather than making at() throw, and the
    // failure names the field. Extra fields in the result are not checked.
    for (const auto& [name, value] : fullTags().fields)
        EXPECT_EQ(got.count(name) ? got.at(name) : "<missing>", value) << name;
    // The cover must come through byte for byte, so no target may re-encode or resize it by
    // default.
    EXPECT_EQ(written.artwork.data, fullTags().artwork.data);
    EXPECT_EQ(written.artwork.mimeType, "image/jpeg");
}

TEST_P(ItemTagsTest, StripLeavesNoTagsAndNoArtwork)
{
    const auto& [from, to] = GetParam();
    const fs::path source = dir_.path() / "source";
    ItemJob tagging;
    tagging.replacementTags = fullTags();
    ASSERT_TRUE(convert(dir_.path() / "tone.wav", source, from, tagging).status.isOk());

    ItemJob strip;
    strip.stripTags = true;
    const fs::path result = dir_.path() / "result";
    // The source carries the full tag set and cover, so an empty result shows the strip took
    // effect and not merely that there was nothing to carry.
    ASSERT_TRUE(convert(source, result, to, strip).status.isOk());
    const TagSet written = TagReader::read(result);
    // On failure the message gives the number of fields and the first field's name, to show what
    // slipped through.
    EXPECT_TRUE(written.empty()) << written.fields.size() << " fields, first " << (written.fields.empty() ? "" : written.fields[0].first);
}

// For example, "mp3-id3v23" and "flac-id3" become "mp3_id3v23_to_flac_id3". gtest accepts only
// letters, digits and underscores in test names. The unsigned char cast is needed because isalnum
// is undefined for negative char values.
std::string pairName(const ::testing::TestParamInfo<std::tuple<Target, Target>>& info)
{
    std::string name = std::string(std::get<0>(info.param).name) + "_to_" + std::get<1>(info.param).name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Combine yields 7 × 7 = 49 pairs, including each target paired with itself, and both TEST_P
// bodies run for every pair.
INSTANTIATE_TEST_SUITE_P(EveryPair, ItemTagsTest,
                         ::testing::Combine(::testing::ValuesIn(kTargets), ::testing::ValuesIn(kTargets)), pairName);

class ItemTagChoiceTest : public ::testing::Test {
protected:
    test::TempDir dir_;
};

// What a result's bytes show of its tag layout.
struct LayoutSeen {
    int id3v2 = 0;     // major version of a leading ID3v2 tag (or of an "ID3 " chunk), 0 for none
    // True when the file's last 128 bytes begin with "TAG".
    bool id3v1 = false;
    bool info = false;  // a RIFF INFO list
    // The defaulted comparison lets EXPECT_EQ compare a whole layout against its expected triple.
    bool operator==(const LayoutSeen&) const = default;
};

// The ID3v2 tag leads an MP3 or FLAC file; in WAV and AIFF it fills an "ID3 " chunk. RIFF lists
// are "LIST", a size and their kind ("INFO").
LayoutSeen layoutOf(const fs::path& path)
{
    // The whole file is read into memory; the files checked here are short tones.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // rfind(x, 0) == 0 is a starts-with test: "RIFF" marks WAV and "FORM" marks AIFF.
    const bool chunked = bytes.rfind("RIFF", 0) == 0 || bytes.rfind("FORM", 0) == 0;
    // In MP3 and FLAC the tag can only count if it starts at offset 0.
    size_t tag = bytes.rfind("ID3", 0) == 0 ? 0 : std::string::npos;
    // A chunk id is followed by a 4-byte size, so the tag body starts 8 bytes on. Both spellings
    // of the chunk id are tried. If both are present, the later one in this list wins.
    if (chunked)
        for (const char* chunk : {"ID3 ", "id3 "})
            if (const auto at = bytes.find(chunk); at != std::string::npos && bytes.compare(at + 8, 3, "ID3") == 0)
                tag = at + 8;
    LayoutSeen seen;
    if (tag != std::string::npos)
        seen.id3v2 = bytes[tag + 3];
    seen.id3v1 = bytes.size() > 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0;
    // Every LIST chunk is visited, because a file may have more than one. The flag is set if any
    // of them is of kind INFO.
    for (auto at = bytes.find("LIST"); at != std::string::npos; at = bytes.find("LIST", at + 4))
        seen.info = seen.info || bytes.compare(at + 8, 4, "INFO") == 0;
    return seen;
}

// A result that already carries tags, as the ffmpeg command line writes them, is retagged with the
// new ones alone: nothing of the old is kept, and writing them over the old does not crash.
TEST(RetaggedResultTest, AnM4aThatAlreadyCarriesTagsIsRetaggedWithTheNewOnesAlone)
{
    test::TempDir dir;
    const fs::path path = dir.path() / "tagged.m4a";
    // The shell runs ffmpeg with three tags of its own. The path is single-quoted for the shell.
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i sine=duration=1 -c:a aac -metadata title=Old -metadata album=Gone "
                                 "-metadata comment=Stale '" + path.string() + "'"));
    EncoderPlan plan;
    plan.format = OutputFormat::M4a;
    std::vector<std::string> notes;
    // Calls TagWriter directly, bypassing the converter. The file's identity is taken just before
    // writing, and the fifth argument is left empty.
    ASSERT_TRUE(TagWriter::write(path, *FileIdentity::ofRegularFileAt(path), fullTags(), plan, std::nullopt, notes));
    const TagSet read = TagReader::read(path);
    // Comparing whole maps, not just the new fields, is what catches any field left over from
    // ffmpeg's tags.
    EXPECT_EQ(asMap(read), asMap(fullTags()));
    EXPECT_EQ(read.artwork.data, fullTags().artwork.data);
}

// Retags each of `results` on a thread of its own, all at once, and reads it back: how many lost a
// field or the cover.
int retagAllAtOnce(const std::vector<fs::path>& results)
{
    // The latch expects one arrival per thread. No thread writes until all of them exist and hold
    // their identities, so the writes overlap as much as possible.
    std::latch start(std::ptrdiff_t(results.size()));
    std::atomic<int> incomplete{0};
    std::vector<std::thread> threads;
    for (const fs::path& path : results)
        threads.emplace_back([&, path] {
            EncoderPlan plan;
            plan.format = OutputFormat::M4a;
            std::vector<std::string> notes;
            // The identity is taken before the latch, so only the writing and reading run at the
            // same time.
            const std::optional<FileIdentity> identity = FileIdentity::ofRegularFileAt(path);
            start.arrive_and_wait();
            // A missing identity counts as a failure instead of being dereferenced.
            const bool written = identity && TagWriter::write(path, *identity, fullTags(), plan, std::nullopt, notes);
            const TagSet read = TagReader::read(path);
            // Any failed write, any field differing from the full tag set, or a changed cover
            // counts one failure. The atomic counter keeps concurrent increments exact.
            if (!written || asMap(read) != asMap(fullTags()) || read.artwork.data != fullTags().artwork.data)
                ++incomplete;
        });
    for (std::thread& thread : threads)
        thread.join();
    // This count becomes the child's exit status. With eight threads it stays within 0–8, well
    // inside the 0–255 an exit status holds.
    return incomplete;
}

// The workers of a batch tag their results at the same moment, and TagLib fills some of its tables
// of field names the first time it needs them. Each round starts with those tables empty: in a
// child of this test's own process, which tags nothing before. Unguarded, most rounds crashed,
// hung, or lost the title and track number of every result.
TEST(ConcurrentTagsTest, ResultsTaggedAtOnceAsAProcessStartsKeepEveryField)
{
    test::TempDir dir;
    const fs::path source = dir.path() / "source.m4a";
    // A 0.2-second AAC file is the untagged template for every round.
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i sine=duration=0.2 -c:a aac '" + source.string() + "'"));
    // Six rounds of eight threads make 48 retaggings, with each round in a new child process.
    constexpr int kRounds = 6, kThreads = 8;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<fs::path> results;
        for (int i = 0; i < kThreads; ++i) {
            results.push_back(dir.path() / ("result " + std::to_string(i) + ".m4a"));
            // Overwriting makes every round after the first start again from untagged copies.
            fs::copy_file(source, results.back(), fs::copy_options::overwrite_existing);
        }
        // The copies are made in the parent before forking, so the child only tags.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(60); // a hang ends the child, which the parent reports
            ::_exit(retagAllAtOnce(results));
        }
        int status = 0;
        // Waits for this child alone and fails the test if the wait does not return it.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "round " << round << ": the child died of signal " << WTERMSIG(status);
        // A child ended by a signal maps to -1, so this expectation fails as well, instead of
        // reading an exit code the child never gave.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "round " << round << ": results that lost tags";
    }
}

// WAV and AIFF count their length in 32 bits. A result whose tags would take it past that (or an
// RF64 WAV, whose 64-bit sizes TagLib would rewrite as 32-bit ones) keeps every byte it has and
// says why it has no tags. The large files are sparse: only their headers take room on disk.
TEST(LargeResultTagsTest, AResultThatTagsWouldTakePastItsSizesKeepsItsBytesAndSaysWhy)
{
    // Writes the low `count` bytes of `value` in the chosen byte order. For example, le(16, 4)
    // gives 10 00 00 00 and be(18, 4) gives 00 00 00 12.
    const auto bytes = [](uint64_t value, int count, bool bigEndian) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += char(value >> (8 * (bigEndian ? count - 1 - i : i)));
        return out;
    };
    const auto le = [&](uint64_t value, int count) { return bytes(value, count, false); };
    const auto be = [&](uint64_t value, int count) { return bytes(value, count, true); };
    // 103 bytes short of the longest file a 32-bit length counts: too short for any tag chunk.
    constexpr uint64_t kNearlyFull = 0xffffffffULL + 8 - 103;
    // A 16-byte PCM format chunk: format 1, one channel, 44100 Hz, 88200 bytes per second, 2-byte
    // blocks, 16 bits.
    const std::string wavFormat = "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) + le(88200, 4) + le(2, 2)
                                  + le(16, 2);
    // A RIFF size of 0xffffffff defers to the ds64 chunk. ds64 gives a RIFF size of 472, which is
    // 4 for "WAVE" + 36 for ds64 + 24 for fmt + 8 for the data header + 400 data bytes. It also
    // gives 400 data bytes and 200 samples. The whole file is 480 bytes, so it is not sparse.
    const std::string rf64 = "RF64" + le(0xffffffff, 4) + "WAVE" + "ds64" + le(28, 4) + le(72 + 400, 8) + le(400, 8)
                             + le(200, 8) + le(0, 4) + wavFormat + "data" + le(0xffffffff, 4) + std::string(400, '\x11');
    // The header is 12 + 24 + 8 = 44 bytes, so the data chunk runs exactly to the file's end.
    const std::string wav = "RIFF" + le(kNearlyFull - 8, 4) + "WAVE" + wavFormat + "data" + le(kNearlyFull - 44, 4);
    // The header is 12 for FORM + 26 for COMM + 16 for the SSND header with its offset and
    // block-size fields, which makes 54. The frame count halves the sound bytes for 16-bit mono.
    // The SSND size adds back the 8 bytes of those two fields. The ten bytes after the bit depth
    // are the sample-rate field.
    const std::string aiff = "FORM" + be(kNearlyFull - 8, 4) + "AIFF" + "COMM" + be(18, 4) + be(1, 2)
                             + be((kNearlyFull - 54) / 2, 4) + be(16, 2) + be(0x400EAC44, 4) + std::string(6, '\0')
                             + "SSND" + be(kNearlyFull - 54 + 8, 4) + be(0, 4) + be(0, 4);
    struct Case {
        const char* what;
        OutputFormat format;
        TagLayout layout;
        std::string header;
        uint64_t length;
        const char* note;
    };
    // The refusal must hold for any tag layout, including INFO alone. The RF64 case expects the
    // WAV note even though its file is small.
    const Case cases[] = {
        {"RF64 WAV", OutputFormat::Wav, TagLayout::Id3v24WithInfo, rf64, rf64.size(),
         "no tags: WAV files over 4.3 GB can't carry them"},
        {"nearly full WAV, ID3v2 and INFO", OutputFormat::Wav, TagLayout::Id3v24WithInfo, wav, kNearlyFull,
         "no tags: WAV files over 4.3 GB can't carry them"},
        {"nearly full WAV, INFO only", OutputFormat::Wav, TagLayout::InfoOnly, wav, kNearlyFull,
         "no tags: WAV files over 4.3 GB can't carry them"},
        {"nearly full AIFF", OutputFormat::Aiff, TagLayout::Id3v24, aiff, kNearlyFull,
         "no tags: AIFF files over 4.3 GB can't carry them"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path path = dir.path() / "result";
        // The header is written first. resize_file then extends the file with zeros to the full
        // length; for RF64 the length equals the header size, so nothing is added.
        std::ofstream(path, std::ios::binary) << c.header;
        fs::resize_file(path, c.length);

        EncoderPlan plan;
        plan.format = c.format;
        plan.tagLayout = c.layout;
        std::vector<std::string> notes;
        const Status status = TagWriter::write(path, *FileIdentity::ofRegularFileAt(path), fullTags(), plan,
                                               std::nullopt, notes);
        // Refusing tags is not an error: the status is OK, and the reason travels as a note.
        ASSERT_TRUE(status.isOk()) << c.what << ": " << status.message();
        EXPECT_EQ(notes, std::vector<std::string>{c.note}) << c.what;
        // The size and leading bytes are both unchanged, so no chunk was appended and no size
        // field was rewritten.
        EXPECT_EQ(fs::file_size(path), c.length) << c.what;
        std::ifstream in(path, std::ios::binary);
        std::string start(c.header.size(), '\0');
        in.read(start.data(), std::streamsize(start.size()));
        EXPECT_EQ(start, c.header) << c.what;
    }
}

TEST_F(ItemTagChoiceTest, EachTagFormatOptionWritesItsLayout)
{
    test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 0.5});
    struct Case {
        const char* name;
        OutputSettings settings;
        LayoutSeen expected;
    };
    // Each expectation is (ID3v2 major version, ID3v1, INFO). The option codes do not follow
    // version order, so each code is checked on its own. FLAC's Vorbis comments are invisible to
    // layoutOf, so that case expects nothing but still reads its title back.
    const Case cases[] = {
        {"mp3 ID3v2.3", {OutputFormat::Mp3, Mp3Options{.metadataFormat = 3}}, {3, false, false}},
        {"mp3 ID3v2.4", {OutputFormat::Mp3, Mp3Options{.metadataFormat = 1}}, {4, false, false}},
        {"mp3 ID3v2.3 + v1", {OutputFormat::Mp3, Mp3Options{.metadataFormat = 2}}, {3, true, false}},
        {"mp3 ID3v2.4 + v1", {OutputFormat::Mp3, Mp3Options{.metadataFormat = 0}}, {4, true, false}},
        {"flac Vorbis", {OutputFormat::Flac, FlacOptions{.tagsFormat = 0}}, {0, false, false}},
        {"flac + ID3v2.4", {OutputFormat::Flac, FlacOptions{.tagsFormat = 1}}, {4, false, false}},
        {"flac + ID3v2.3", {OutputFormat::Flac, FlacOptions{.tagsFormat = 2}}, {3, false, false}},
        {"wav ID3v2.3", {OutputFormat::Wav, PcmOptions{.codec = 3, .tagsFormat = 4}}, {3, false, false}},
        {"wav ID3v2.4", {OutputFormat::Wav, PcmOptions{.codec = 3, .tagsFormat = 2}}, {4, false, false}},
        {"wav ID3v2.3 + Info", {OutputFormat::Wav, PcmOptions{.codec = 3, .tagsFormat = 3}}, {3, false, true}},
        {"wav ID3v2.4 + Info", {OutputFormat::Wav, PcmOptions{.codec = 3, .tagsFormat = 0}}, {4, false, true}},
        {"wav Info", {OutputFormat::Wav, PcmOptions{.codec = 3, .tagsFormat = 1}}, {0, false, true}},
    };
    for (const Case& c : cases) {
        // Every case writes the same extensionless path, and each later case overwrites it.
        ItemJob job{.sourcePath = dir_.path() / "tone.wav", .outputPath = dir_.path() / "out", .settings = c.settings};
        job.replacementTags = TagSet{{{"TITLE", "A title"}, {"ARTIST", "An artist"}}, {}};
        ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk()) << c.name;
        EXPECT_EQ(layoutOf(job.outputPath), c.expected) << c.name;
        // The layout bytes alone could belong to an empty tag, so the title is also read back
        // through TagReader.
        EXPECT_EQ(TagReader::read(job.outputPath).value("TITLE"), "A title") << c.name;
        // A duration within 0.05 s of the tone's 0.5 s shows that writing tags left the audio
        // playable and whole.
        EXPECT_NEAR(test::AudioProbe::of(job.outputPath).durationSeconds, 0.5, 0.05) << c.name << ": still plays";
    }
}

TEST_F(ItemTagChoiceTest, WithoutTransferTheResultCarriesNoTagsButStillNamesByThem)
{
    test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 1});
    ItemJob tagging{.sourcePath = dir_.path() / "tone.wav", .outputPath = dir_.path() / "tagged.flac",
                    .settings = {OutputFormat::Flac, FlacOptions{}}};
    tagging.replacementTags = fullTags();
    // The first conversion gives the FLAC the full tag set, so the MP3 has tags it could have
    // carried.
    ASSERT_TRUE(ItemConverter::run(tagging, nullptr, nullptr).status.isOk());

    ItemJob job{.sourcePath = dir_.path() / "tagged.flac", .outputPath = dir_.path() / "plain.mp3",
                .settings = {OutputFormat::Mp3, Mp3Options{}}, .transferTags = false};
    const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
    ASSERT_TRUE(outcome.status.isOk());
    EXPECT_TRUE(TagReader::read(job.outputPath).empty());
    // The outcome's namingTags still holds the source's artist, although nothing was written into
    // the file.
    EXPECT_EQ(outcome.namingTags.value("ARTIST"), "The Artist");
}

// What a result carries of its source's own tags, a music library's answer, a CUE sheet, its names
// and a lookup, as the tag options say; and what a lookup is asked to complete.
TEST_F(ItemTagChoiceTest, ResultsCarryWhatTheirSourceNamesAndLookupsGiveAsTheOptionsSay)
{
    // The two folders and the file name are where the path-derived tags come from. The first case
    // shows the folders read as ARTIST and ALBUM, and the leading "03" as TRACKNUMBER 3.
    const fs::path folder = dir_.path() / "Mira Holt" / "Harbour Lights";
    fs::create_directories(folder);
    test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 0.5});
    const fs::path source = folder / "03 - Northern Window.flac";
    // The covers share JPEG lead-in bytes and differ in their trailing bytes, so each case can
    // tell which one was written.
    const Artwork ownCover{{'\xFF', '\xD8', '\xFF', '\xE0', 'o', 'w', 'n'}, "image/jpeg"};
    const Artwork foundCover{{'\xFF', '\xD8', '\xFF', '\xE0', 'f', 'o', 'u', 'n', 'd'}, "image/jpeg"};
    ItemJob tagging{.sourcePath = dir_.path() / "tone.wav", .outputPath = source,
                    .settings = {OutputFormat::Flac, FlacOptions{}}};
    // The source's own tags include a recording identifier, which some cases expect to be dropped.
    tagging.replacementTags = TagSet{{{"TITLE", "Paper Boats"}, {"ARTIST", "Own Artist"}, {"ALBUM", "Own Album"},
                                      {"MUSICBRAINZ_TRACKID", "99999999-0000-4000-8000-000000000099"}},
                                     ownCover};
    ASSERT_TRUE(ItemConverter::run(tagging, nullptr, nullptr).status.isOk());

    const PathTagsSource names{source.string(), dir_.path().string()};
    const TagSet lookedUp{{{"TITLE", "Found Title"}, {"DATE", "2004"}}, foundCover};
    struct Case {
        const char* what;
        ItemJob job;
        std::map<std::string, std::string> expected; // "" for a field the result lacks
        const Artwork* cover;
    };
    // The precedence these cases pin down: with transfer, the source's own fields and cover come
    // first; then path names fill gaps such as TRACKNUMBER, and then the lookup fills DATE.
    // Without transfer, names beat the lookup's title, and the source's identifier is gone.
    // Replacement tags replace every field, but keep the file's cover when they bring none. A CUE
    // track's tags win over the source's own title and track number and drop its identifier, while
    // ALBUM still comes from the source. Stripping overrides all of these.
    const Case cases[] = {
        {"without transfer, names give every field they have", {.transferTags = false, .tagsFromPath = names},
         {{"TITLE", "Northern Window"}, {"ARTIST", "Mira Holt"}, {"ALBUM", "Harbour Lights"}, {"TRACKNUMBER", "3"}},
         nullptr},
        {"without transfer, what a lookup found is written",
         {.transferTags = false, .tagsFromPath = names, .lookedUpTags = lookedUp},
         {{"TITLE", "Northern Window"}, {"DATE", "2004"}, {"MUSICBRAINZ_TRACKID", ""}}, &foundCover},
        {"with transfer, the source's own come first",
         {.tagsFromPath = names, .lookedUpTags = lookedUp},
         {{"TITLE", "Paper Boats"}, {"ARTIST", "Own Artist"}, {"TRACKNUMBER", "3"}, {"DATE", "2004"}}, &ownCover},
        {"a library's answer without a picture keeps the file's cover",
         {.replacementTags = TagSet{{{"TITLE", "From the library"}}, {}}},
         {{"TITLE", "From the library"}, {"ARTIST", ""}}, &ownCover},
        {"a CUE track keeps no field of the image's one recording",
         {.span = SourceSpan{0, 15}, .trackTags = {{{"TITLE", "Song 2"}, {"TRACKNUMBER", "2/3"}}, {}}},
         {{"TITLE", "Song 2"}, {"TRACKNUMBER", "2/3"}, {"ALBUM", "Own Album"}, {"MUSICBRAINZ_TRACKID", ""}},
         &ownCover},
        {"stripped, nothing at all", {.stripTags = true, .tagsFromPath = names, .lookedUpTags = lookedUp},
         {{"TITLE", ""}, {"DATE", ""}}, nullptr},
    };
    for (const Case& c : cases) {
        // Each case copies its job, then fills in the shared source, result path and FLAC
        // settings.
        ItemJob job = c.job;
        job.sourcePath = source;
        job.outputPath = dir_.path() / "result.flac";
        job.settings = {OutputFormat::Flac, FlacOptions{}};
        ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk()) << c.what;
        const TagSet written = TagReader::read(job.outputPath);
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(written.value(name), value) << c.what << ": " << name;
        // A null cover means the result must carry no artwork bytes at all.
        EXPECT_EQ(written.artwork.data, c.cover ? c.cover->data : std::vector<char>{}) << c.what;

        // A lookup is asked about what the result carries without it, so none of its answer is lost.
        ItemJob unlooked = job;
        // Rerunning without the lookup overwrites result.flac, and known() must match that result
        // field for field.
        unlooked.lookedUpTags = {};
        ASSERT_TRUE(ItemConverter::run(unlooked, nullptr, nullptr).status.isOk()) << c.what;
        const TagSet known = ItemTags::known(unlooked);
        EXPECT_EQ(asMap(known), asMap(TagReader::read(job.outputPath))) << c.what;
    }
}

// A gradient picture of the given size, as JPEG, made with FFmpeg's own encoder.
Artwork jpegOfSize(int width, int height)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = width;
    context->height = height;
    // Full-range 4:2:0 keeps the two chroma planes at half width and height, which is why the loop
    // below halves its bounds for planes 1 and 2.
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // FFmpeg requires a time base before it will open an encoder.
    context->time_base = {1, 25};
    avcodec_open2(context.get(), codec, nullptr);
    FramePtr frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUVJ420P;
    av_frame_get_buffer(frame.get(), 0);
    // Each sample is (x + y) masked to a byte, so the value wraps every 256 steps; for example, x
    // = 300, y = 10 gives 54. Rows are addressed through linesize because rows may be padded.
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? height / 2 : height); ++y)
            for (int x = 0; x < (plane ? width / 2 : width); ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = uint8_t((x + y) & 0xff);
    PacketPtr packet(av_packet_alloc());
    // MJPEG codes each picture on its own, so a single frame sent yields its packet without a
    // flush.
    avcodec_send_frame(context.get(), frame.get());
    avcodec_receive_packet(context.get(), packet.get());
    Artwork art;
    art.data.assign(packet->data, packet->data + packet->size);
    art.mimeType = "image/jpeg";
    return art;
}

std::pair<int, int> pictureSize(const Artwork& art)
{
    // PNG is decoded as PNG; any other MIME type is treated as JPEG.
    const AVCodec* codec = avcodec_find_decoder(art.mimeType == "image/png" ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG);
    CodecContextPtr context(avcodec_alloc_context3(codec));
    avcodec_open2(context.get(), codec, nullptr);
    PacketPtr packet(av_packet_alloc());
    // av_new_packet allocates the data together with the zeroed padding that FFmpeg decoders read
    // past the end.
    av_new_packet(packet.get(), int(art.data.size()));
    std::copy(art.data.begin(), art.data.end(), reinterpret_cast<char*>(packet->data));
    FramePtr frame(av_frame_alloc());
    avcodec_send_packet(context.get(), packet.get());
    // Sending null starts draining, so the decoder hands out its frame even if it would otherwise
    // hold it back.
    avcodec_send_packet(context.get(), nullptr);
    if (avcodec_receive_frame(context.get(), frame.get()) < 0)
        return {0, 0};
    return {frame->width, frame->height};
}

TEST_F(ItemTagChoiceTest, ArtworkIsConvertedAndShrunkAsAsked)
{
    test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 0.5});
    const Artwork big = jpegOfSize(1000, 600);
    // Checks the helpers against each other first, so a later size mismatch points at the
    // converter.
    ASSERT_EQ(pictureSize(big), (std::pair{1000, 600}));
    struct Case {
        int format, maxSide;
        const char* mime;
        std::pair<int, int> size;
    };
    // The results show code 2 with limit 500 giving a 500×300 PNG, with the longer side scaled
    // down and the 1000:600 aspect kept. Code 0 with limit 300 gives a 300×180 JPEG. Code 1 with
    // limit 0 leaves the picture at 1000×600.
    for (const Case& c : {Case{2, 500, "image/png", {500, 300}}, Case{1, 0, "image/jpeg", {1000, 600}},
                         Case{0, 300, "image/jpeg", {300, 180}}}) {
        ItemJob job{.sourcePath = dir_.path() / "tone.wav", .outputPath = dir_.path() / "out.m4a",
                    .settings = {OutputFormat::M4a, M4aOptions{}}, .artwork = {artwork::ArtworkFormat(c.format), c.maxSide}};
        job.replacementTags = TagSet{{{"TITLE", "t"}}, big};
        ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());
        const TagSet written = TagReader::read(job.outputPath);
        EXPECT_EQ(written.artwork.mimeType, c.mime);
        EXPECT_EQ(pictureSize(written.artwork), c.size);
        // Identical bytes prove the picture was left alone, not decoded and re-encoded at the same
        // size.
        if (c.format == 1) {
            EXPECT_EQ(written.artwork.data, big.data) << "already a JPEG of an allowed size: left alone";
        }
    }
}

TEST_F(ItemTagChoiceTest, ABrokenPictureIsKeptAsItWasAndSaidSo)
{
    test::writeToneWav(dir_.path() / "tone.wav", {.seconds = 0.5});
    ItemJob job{.sourcePath = dir_.path() / "tone.wav", .outputPath = dir_.path() / "out.mp3",
                .settings = {OutputFormat::Mp3, Mp3Options{}}, .artwork = {artwork::ArtworkFormat::Png}};
    // Five bytes that begin like a JPEG but cannot be decoded, with a conversion to PNG requested.
    job.replacementTags = TagSet{{{"TITLE", "t"}}, {{'\xFF', '\xD8', 'x', 'y', 'z'}, "image/jpeg"}};
    const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
    ASSERT_EQ(outcome.notes.size(), 1u);
    // rfind with position 0 tests that the single note starts with the given text.
    EXPECT_EQ(outcome.notes[0].rfind("artwork kept as it was", 0), 0u);
    // All five original bytes reach the result.
    EXPECT_EQ(TagReader::read(job.outputPath).artwork.data.size(), 5u);
}

TEST_F(ItemTagChoiceTest, AFailedItemLeavesNoOutputAndSaysWhy)
{
    // Random bytes under an .mp3 name cannot be decoded as audio.
    test::writeRandomBytes(dir_.path() / "noise.mp3", 20000);
    ItemJob job{.sourcePath = dir_.path() / "noise.mp3", .outputPath = dir_.path() / "out.flac",
                .settings = {OutputFormat::Flac, FlacOptions{}}};
    const ItemOutcome outcome = ItemConverter::run(job, nullptr, nullptr);
    EXPECT_FALSE(outcome.status.isOk());
    EXPECT_FALSE(outcome.status.message().empty());
    // The failed item leaves no partial result at the output path.
    EXPECT_FALSE(fs::exists(job.outputPath));
}

TEST_F(ItemTagChoiceTest, JobsAndOutcomesCrossTheServiceBoundaryIntact)
{
    // Nearly every field is set away from its default, so a field lost in the JSON round trip
    // shows up as a difference.
    ItemJob job{.sourcePath = "/a/b.flac", .outputPath = "/c/.d.tmp",
                .settings = {OutputFormat::M4a, M4aOptions{.codec = 43, .sampleSize = 3, .extension = 1}},
                .span = SourceSpan{75, 150},
                .effects = {.normalization = effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -16,
                            .automaticVolumeControl = true, .fadeInMs = 100, .fadeOutMs = 200,
                            .durationLimitMs = 3000, .trimSilence = true, .silenceThresholdDbfs = -45},
                .stripTags = true,
                .tagsFromPath = {"/a/b.flac", "/"},
                .artwork = {artwork::ArtworkFormat::Jpeg, 500},
                .trackTags = {{{"TITLE", "Track"}}, {}},
                .lookedUpTags = {{{"ALBUM", "Found"}}, {}}};
    job.replacementTags = fullTags();
    job.sharedEncode = SharedEncodeSlice{"/w/image.m4a", 75, {75, 242}};
    job.trackStartFrames = {0, 167};
    job.workFolder = "/w/worker";
    ItemJob back;
    ASSERT_TRUE(ItemJob::fromJson(job.toJson(), back).isOk());
    // Comparing the JSON of the original and the round-tripped job checks every serialized field
    // at once. The direct checks that follow cover the optional members by value.
    EXPECT_EQ(back.toJson(), job.toJson());
    ASSERT_TRUE(back.span && back.span->endFrame);
    EXPECT_EQ(*back.span->endFrame, 150);
    ASSERT_TRUE(back.sharedEncode);
    EXPECT_EQ(back.sharedEncode->path, "/w/image.m4a");
    ItemOutcome outcome{.durationMs = 1234}, outcomeBack;
    ASSERT_TRUE(ItemOutcome::fromJson(outcome.toJson(), outcomeBack).isOk());
    EXPECT_EQ(outcomeBack.durationMs, 1234);
    // A field of the wrong type and text that is not JSON must both be rejected with a failing
    // status.
    EXPECT_FALSE(ItemJob::fromJson("{\"source\": 3}", back).isOk());
    EXPECT_FALSE(ItemJob::fromJson("not json", back).isOk());
}

} // namespace
} // namespace sonvale::engine
