#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <map>

#include "engine/Batch.h"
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

// MP3s without an extension as lame and ffmpeg write them, from the lowest bit rates to 320 kbps
// (where a few kilobytes hold only three frames), and behind ID3v2 tags holding covers of tens and
// hundreds of kilobytes: each is taken and converted whole.
TEST_F(FolderSourcesTest, AFolderTakesExtensionlessMp3sOfEveryBitRateAndBehindLargeCovers)
{
    const fs::path folder = source_ / "untitled";
    const fs::path wav = home_.path() / "tone.wav";
    test::writeToneWav(wav, {.frequency = 440, .seconds = 1});
    // A noisy picture: its JPEG is large, as photographed covers are.
    const fs::path cover = home_.path() / "cover.jpg";
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i color=c=gray:s=400x400,noise=alls=90:allf=t -frames:v 1 -q:v 2 "
                                 + cover.string()));
    ASSERT_GT(fs::file_size(cover), 21'000u);
    fs::create_directories(folder);
    const auto in = [&](const std::string& name) { return (folder / name).string(); };
    for (int rate : {32, 64, 128, 192, 256, 320})
        ASSERT_TRUE(test::runQuietly("lame --quiet -t -b " + std::to_string(rate) + " " + wav.string() + " "
                                     + in("lame" + std::to_string(rate))));
    for (int rate : {8, 16}) // MPEG-2.5 at 8 kHz
        ASSERT_TRUE(test::runQuietly("lame --quiet --resample 8 -b " + std::to_string(rate) + " " + wav.string()
                                     + " " + in("lame8k" + std::to_string(rate))));
    for (int rate : {40, 160, 256, 320})
        ASSERT_TRUE(test::runQuietly("ffmpeg -i " + wav.string() + " -c:a libmp3lame -b:a " + std::to_string(rate)
                                     + "k -write_xing 0 -id3v2_version 0 -f mp3 " + in("ffmpeg" + std::to_string(rate))));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + in("ffmpeg320") + " -i " + cover.string()
                                 + " -map 0 -map 1 -c copy -disposition:v attached_pic -id3v2_version 3 -write_xing 0 -f mp3 "
                                 + in("ffmpeg320-cover")));
    ASSERT_TRUE(test::runQuietly("lame --quiet -b 256 --ti " + cover.string() + " " + wav.string() + " "
                                 + in("lame256-cover")));
    ASSERT_GT(fs::file_size(in("lame256-cover")), fs::file_size(in("lame256")) + 21'000);

    settings_.output = {OutputFormat::Wav, PcmOptions{}};
    convert({folder.string()});
    const std::vector<std::string> names = itemNames();
    EXPECT_EQ(names.size(), 14u);
    for (const std::string& name : names) {
        EXPECT_EQ(completionOf(name).rfind("Converted", 0), 0u) << name << ": " << completionOf(name);
        const Item* item = itemNamed(name);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->results().size(), 1u) << name;
        // Whole: without the tag that states them, the coder's delay and padding stay (at 8 kHz
        // near a fifth of a second).
        const double seconds = test::decodeAudio(item->results().front().path).seconds();
        EXPECT_GE(seconds, 0.99) << name;
        EXPECT_LE(seconds, 1.2) << name;
    }
    EXPECT_TRUE(list_->batch().leftOutFiles().empty());
}

void writeHeifStart(const fs::path& path, const std::string& brand)
{
    // The file type box of a HEIF or AVIF picture, then the start of its meta box.
    std::string bytes = std::string("\0\0\0\x1c" "ftyp", 8) + brand + std::string(4, '\0') + "mif1" + brand + "miaf";
    bytes += std::string("\0\0\0\x21" "meta\0\0\0\0\0\0\0\x21" "hdlr\0\0\0\0\0\0\0\0" "pict", 32) + std::string(13, '\0');
    writeBytes(path, bytes);
}

// Pictures FFmpeg also reads (HEIF, AVIF, FITS, multipart JPEG, PNG), text art, notes, packed pages
// and lists the batch does not follow: none is converted, and each is named with its reason.
TEST_F(FolderSourcesTest, PicturesTextsAndPackedFilesOfAFolderAreLeftOutAndCounted)
{
    const fs::path folder = source_ / "album";
    test::writeToneWav(folder / "song.wav", {.seconds = 0.5});
    writeHeifStart(folder / "IMG_0001", "heic");
    const std::string picture = "ffmpeg -f lavfi -i color=c=red:s=64x64 -frames:v ";
    ASSERT_TRUE(test::runQuietly(picture + "1 -f fits " + (folder / "scan").string()));
    ASSERT_TRUE(test::runQuietly(picture + "3 -f mpjpeg " + (folder / "camera").string()));
    ASSERT_TRUE(test::runQuietly(picture + "1 -f image2 -c:v png " + (folder / "front").string()));
    ASSERT_TRUE(test::runQuietly(picture + "1 -f image2 -c:v mjpeg " + (folder / "back.jpg").string()));
    // An XBin picture: width 80, height 25, a font of 16 lines.
    writeBytes(folder / "logo", std::string("XBIN\x1a\x50\0\x19\0\x10\0", 11) + std::string(200, '\x41'));
    writeBytes(folder / "notes.txt", "Ripped from the original vinyl.\n");
    writeBytes(folder / "README", "Ripped from the original vinyl.\n");
    writeBytes(folder / "album.cue", "FILE \"song.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(test::runQuietly("sh -c \"yes '<p>Liner notes</p>' | head -c 3000000 | gzip -9 > " + (folder / "page").string()
                                 + "\""));
    ASSERT_GT(fs::file_size(folder / "page"), 0u);
    // AVIF needs an AV1 coder, which not every FFmpeg has.
    const bool avif = test::runQuietly(picture + "1 -f avif " + (folder / "thumb").string());

    settings_.output = {OutputFormat::Wav, PcmOptions{}};
    convert({folder.string()});
    EXPECT_EQ(itemNames(), std::vector<std::string>{"song.wav"});
    EXPECT_EQ(completionOf("song.wav").rfind("Converted", 0), 0u);

    using Why = LeftOutFile::Why;
    std::map<std::string, Why> reasons;
    for (const LeftOutFile& file : list_->batch().leftOutFiles())
        reasons[fs::path(file.path).filename().string()] = file.why;
    std::map<std::string, Why> expected{{"IMG_0001", Why::Picture}, {"scan", Why::Picture},
                                        {"camera", Why::Picture},   {"front", Why::Picture},
                                        {"back.jpg", Why::Picture}, {"logo", Why::Text},
                                        {"notes.txt", Why::Text},   {"README", Why::NotMedia},
                                        {"page", Why::NotMedia},    {"album.cue", Why::ListNotFollowed}};
    if (avif)
        expected["thumb"] = Why::Picture;
    EXPECT_EQ(reasons, expected);
    // One row each, ended with its reason, none counted among the batch's items.
    std::vector<Item*> rows;
    TQKitConversionListGetLeftOutItems(list_, rows);
    ASSERT_EQ(rows.size(), expected.size());
    std::string text;
    TQKitConversionListItemCompletion(list_, rows.front(), &text);
    EXPECT_EQ(text.rfind("Left out: ", 0), 0u) << text;
    EXPECT_EQ(TQKitConversionListItemCount(list_), 1u);
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 1u);
    const size_t pictures = avif ? 6 : 5;
    EXPECT_EQ(TQKitConversionListLeftOutSummary(list_),
              "Left out " + std::to_string(expected.size()) + " files of the source folders: " + std::to_string(pictures)
                  + " pictures, 2 texts or documents, 2 files of no audio or video, 1 CUE sheet or playlist not followed");
}

// "Convert all files of source folders": a file of no known kind is tried (the decoder says what it
// holds), audio under a text's name is converted, and a text or a picture stays left out. Turned on
// for a batch that left files out (the answer to "No files found"), the folder is walked again.
TEST_F(FolderSourcesTest, AcceptingAllFilesTriesFilesOfUnknownKindAndKeepsTextsAndPicturesOut)
{
    const fs::path folder = source_ / "odd";
    const fs::path wav = home_.path() / "tone.wav";
    test::writeToneWav(wav, {.seconds = 0.5});
    fs::create_directories(folder);
    ASSERT_TRUE(test::runQuietly("lame --quiet -b 128 " + wav.string() + " " + (folder / "renamed.txt").string()));
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i color=c=red:s=64x64 -frames:v 1 " + (folder / "cover.jpg").string()));
    writeBytes(folder / "notes.txt", "Ripped from the original vinyl.\n");
    std::string blob;
    for (int i = 0; i < 5000; ++i)
        blob += char((i * 7919) % 251);
    writeBytes(folder / "blob", blob);

    TQKitConversionListCreate(&list_);
    TQKitConversionListSetBatchSettings(list_, settings_);
    TQKitConversionListAddSources(list_, {folder.string()}, 0, 0);
    EXPECT_EQ(TQKitConversionListItemCount(list_), 0u);
    EXPECT_EQ(list_->batch().leftOutFiles().size(), 4u);

    settings_.acceptNonMediaFiles = true;
    TQKitConversionListSetBatchSettings(list_, settings_);
    TQKitConversionListAddSources(list_, {folder.string()}, 0, 0);
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"blob", "renamed.txt"}));
    std::map<std::string, LeftOutFile::Why> reasons;
    for (const LeftOutFile& file : list_->batch().leftOutFiles())
        reasons[fs::path(file.path).filename().string()] = file.why;
    EXPECT_EQ(reasons, (std::map<std::string, LeftOutFile::Why>{{"cover.jpg", LeftOutFile::Why::Picture},
                                                                 {"notes.txt", LeftOutFile::Why::Text}}));

    test::ListWatcher watcher(list_);
    startConverter();
    TQKitConversionStart(converter_, list_);
    ASSERT_TRUE(watcher.waitFinished());
    EXPECT_EQ(completionOf("renamed.txt").rfind("Converted", 0), 0u) << completionOf("renamed.txt");
    EXPECT_EQ(completionOf("blob").rfind("Failed: ", 0), 0u) << completionOf("blob");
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
