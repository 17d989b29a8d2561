#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>

#include "engine/SourceScanner.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"

namespace sonvale::engine {
namespace {

// What a folder or a list naming folders becomes: which files are taken, and how large a batch may
// grow.
class FolderSourcesTest : public ConverterFixture {
protected:
    std::vector<std::string> itemNames() const
    {
        std::vector<Item*> items;
        TQKitConversionListGetItems(list_, items);
        std::vector<std::string> names;
        for (const Item* item : items)
            names.push_back(item->name());
        std::sort(names.begin(), names.end());
        return names;
    }
};

void writeBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The smallest tracker module there is: one empty pattern of 64 rows at speed 6 and 125 BPM, so
// 7.68 s of silence, with no instrument.
std::string tinyExtendedModule()
{
    const auto le16 = [](int v) { return std::string{char(v & 0xff), char(v >> 8 & 0xff)}; };
    const auto le32 = [&](int v) { return le16(v & 0xffff) + le16(v >> 16); };
    std::string module = "Extended Module: ";
    module += std::string("tiny") + std::string(16, '\0') + '\x1a' + std::string("test") + std::string(16, '\0');
    module += le16(0x0104) + le32(276);
    for (int field : {1, 0, 2, 1, 0, 1, 6, 125}) // length, restart, channels, patterns, instruments, flags, speed, BPM
        module += le16(field);
    module += std::string(256, '\0');                  // order table: pattern 0
    module += le32(9) + '\0' + le16(64) + le16(0);     // a pattern of 64 rows, all empty
    return module;
}

// Files whose formats a short list of extensions would miss: each is taken, then converted or
// failed with its reason; pictures, lyrics and notes are not taken.
TEST_F(FolderSourcesTest, AFolderGivesEveryFileFfmpegReadsWhateverItsExtension)
{
    const fs::path folder = source_ / "odd";
    fs::create_directories(folder);
    const std::string tone = "ffmpeg -f lavfi -i sine=frequency=440:duration=1 ";
    ASSERT_TRUE(test::runQuietly(tone + "-c:a eac3 " + (folder / "e-ac-3.eac3").string()));
    ASSERT_TRUE(test::runQuietly(tone + "-c:a aac " + (folder / "phone.3g2").string()));
    ASSERT_TRUE(test::runQuietly(tone + "-c:a flac -f ogg " + (folder / "flac-in-ogg.oggflac").string()));
    test::writeToneWav(folder / "renamed.dat", {.seconds = 1});
    writeBytes(folder / "tiny.xm", tinyExtendedModule());
    // Shorten and TAK: FFmpeg reads them but writes neither; a header alone is taken and fails.
    writeBytes(folder / "header-only.shn", "ajkg\x02" + std::string(64, '\0'));
    writeBytes(folder / "header-only.tak", "tBaK" + std::string(64, '\0'));
    writeBytes(folder / "empty.mp3", "");
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i color=c=red:s=8x8 -frames:v 1 " + (folder / "cover.png").string()));
    writeBytes(folder / "song.lrc", "[00:01.00]First line\n[00:02.00]Second line\n");
    writeBytes(folder / "notes", "Ripped from the original vinyl.\n");

    settings_.output = {OutputFormat::Flac, FlacOptions{}};
    convert({folder.string()});
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"e-ac-3.eac3", "empty.mp3", "flac-in-ogg.oggflac", "header-only.shn",
                                                     "header-only.tak", "phone.3g2", "renamed.dat", "tiny.xm"}));
    const std::pair<const char*, double> converted[] = {
        {"e-ac-3", 1.0}, {"flac-in-ogg", 1.0}, {"phone", 1.0}, {"renamed", 1.0}, {"tiny", 7.68}};
    for (const auto& [name, seconds] : converted) {
        std::vector<Item*> items;
        TQKitConversionListGetItems(list_, items);
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const Item* i) { return fs::path(i->name()).stem() == name; });
        ASSERT_NE(item, items.end()) << name;
        EXPECT_EQ(completionOf((*item)->name()).rfind("Converted", 0), 0u) << name << ": " << completionOf((*item)->name());
        const auto results = (*item)->results();
        ASSERT_EQ(results.size(), 1u) << name;
        EXPECT_NEAR(test::decodeAudio(results.front().path).seconds(), seconds, 0.05) << name;
    }
    for (const char* name : {"header-only.shn", "header-only.tak"})
        EXPECT_EQ(completionOf(name).rfind("Failed: ", 0), 0u) << name << ": " << completionOf(name);
    EXPECT_EQ(completionOf("empty.mp3"), "Failed: the file is empty");
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 900 KB list naming one folder of 40 files on each of its lines: the folder is walked once, so
// its files convert once, and the batch takes little memory on the way.
TEST_F(FolderSourcesTest, AListNamingOneFolderOnEveryLineConvertsTheFolderOnce)
{
    const fs::path album = source_ / "album";
    for (int i = 0; i < 40; ++i)
        test::writeToneWav(album / ("take " + std::to_string(i) + ".wav"), {.seconds = 0.05});
    std::string list;
    while (list.size() < 900 * 1024)
        list += album.string() + "\n";
    writeBytes(source_ / "again.m3u", list);

    const long peakBefore = peakRssKb();
    convert({(source_ / "again.m3u").string()});
    EXPECT_EQ(itemNames().size(), 40u);
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 40u);
    const std::vector<std::string> results = filesUnder(destination_);
    EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const auto& name) { return name.ends_with(".mp3"); }), 40);
    // Walking the folder on every line held over a million items.
    EXPECT_LT(peakRssKb() - peakBefore, 256 * 1024);
}

// A list naming 300 folders inside one another, 10 files in each, and a file of them on five more
// lines: each folder is walked once, as part of the outermost, and the bound counts each of the
// 3,000 files once.
TEST_F(FolderSourcesTest, AListNamingNestedFoldersWalksEachFolderOnceAndCountsEachFileOnce)
{
    fs::path folder = source_ / "tree";
    std::vector<std::string> lines;
    for (int depth = 0; depth < 300; ++depth) {
        folder /= "d";
        lines.push_back(folder.string());
        for (int i = 0; i < 10; ++i)
            writeBytes(folder / ("take " + std::to_string(i) + ".wav"), ""); // its extension settles it
    }
    // The innermost first: the outer folders hold it.
    std::swap(lines.front(), lines.back());
    for (int i = 0; i < 5; ++i)
        lines.push_back((folder / "take 3.wav").string());
    std::string list;
    for (const std::string& line : lines)
        list += line + "\n";
    writeBytes(source_ / "tree.m3u", list);

    size_t found = 0;
    const SourceScanner scanner(settings_, nullptr, nullptr, [&] { ++found; }, 3000);
    const std::vector<SourceEntry> entries = scanner.scan({(source_ / "tree.m3u").string()});
    EXPECT_EQ(found, 3000u) << "every folder walked once";
    ASSERT_EQ(entries.size(), 3000u);
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](const SourceEntry& e) { return e.origin.problem.empty(); }));
    const auto listed = std::find_if(entries.begin(), entries.end(),
                                     [&](const SourceEntry& e) { return e.path == (folder / "take 3.wav").string(); });
    ASSERT_NE(listed, entries.end());
    EXPECT_EQ(listed->origin.listings.size(), 6u) << "in the walk, and on five lines";

    const SourceScanner tight(settings_, nullptr, nullptr, nullptr, 2999);
    const std::vector<SourceEntry> refused = tight.scan({(source_ / "tree.m3u").string()});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].origin.problem.find("more than 2999 files"), std::string::npos) << refused[0].origin.problem;
}

// Past its bound a batch fails as a whole, in words, rather than converting the part found first.
TEST_F(FolderSourcesTest, SourcesOfMoreItemsThanABatchTakesFailTheBatchInWords)
{
    for (int i = 0; i < 12; ++i)
        writeBytes(source_ / "many" / ("song " + std::to_string(i) + ".mp3"), "never read");
    const SourceScanner scanner(settings_, nullptr, nullptr, nullptr, 10);
    const std::vector<SourceEntry> entries = scanner.scan({(source_ / "many").string()});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].origin.problem.find("more than 10 files"), std::string::npos) << entries[0].origin.problem;

    const SourceScanner roomy(settings_, nullptr, nullptr, nullptr, 12);
    EXPECT_EQ(roomy.scan({(source_ / "many").string()}).size(), 12u);
}

} // namespace
} // namespace sonvale::engine
