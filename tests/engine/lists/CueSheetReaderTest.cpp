/*
 * Checks CueSheetReader against cue sheets written to a temporary folder or passed as embedded
 * text. It covers album and track fields, exact sample ranges at many rates, character-set
 * detection including legacy Windows sets chosen by locale, and line endings. It also covers
 * finding images by raw bytes or decoded text and images that end tracks. Broken sheets must fail
 * with messages naming the problem, leave no state that changes the next read, print nothing and
 * leak no memory. Sample positions come from CD frames of 75 a second, so MM:SS:FF is
 * (MM*60+SS)*75+FF frames.
 */
#include "engine/lists/CueSheetReader.h"
#include "platform/system/AtomicFile.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>

using namespace sonvale;
using namespace sonvale::lists;

namespace {

// Three tracks on one image with CRLF line ends. Track 2 has a pause, with INDEX 00 at 02:58:00
// (13,350 frames) and INDEX 01 at 03:00:00 (13,500 frames). Track 3 starts at 05:30:37, which is
// 330*75+37 = 24,787 frames.
constexpr std::string_view kThreeTracks =
    "REM GENRE Jazz\r\n"
    "REM DATE 1999\r\n"
    "REM DISCID 2A0B1C03\r\n"
    "REM COMMENT \"Ripped with care\"\r\n"
    "PERFORMER \"The Trio\"\r\n"
    "TITLE \"Night Sessions\"\r\n"
    "FILE \"album.flac\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    TITLE \"Opening\"\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    TITLE \"Second Thoughts\"\r\n"
    "    PERFORMER \"Guest Singer\"\r\n"
    "    SONGWRITER \"A. Writer\"\r\n"
    "    INDEX 00 02:58:00\r\n"
    "    INDEX 01 03:00:00\r\n"
    "  TRACK 03 AUDIO\r\n"
    "    TITLE \"Closing\"\r\n"
    "    INDEX 01 05:30:37\r\n";

// Each test gets its own temporary folder. write puts bytes there with mode 0644 and returns the
// path, so sheets and the images they name sit side by side.
class CueSheetReaderTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, std::string_view bytes)
    {
        const auto path = dir_.path() / name;
        EXPECT_TRUE(writeFileAtomically(path, bytes, 0644));
        return path;
    }

    test::TempDir dir_;
    CueSheetReader reader_;
};

TEST_F(CueSheetReaderTest, ReadsTracksAlbumFieldsAndExactSamplePositions)
{
    // The image must exist beside the sheet, since a missing image is refused, but its content is
    // never read as audio.
    write("album.flac", "image");
    CueSheet sheet;
    const Status status = reader_.readFile(write("album.cue", kThreeTracks), sheet);
    ASSERT_TRUE(status) << status.message();

    EXPECT_EQ(sheet.album.title, "Night Sessions");
    EXPECT_EQ(sheet.album.performer, "The Trio");
    EXPECT_EQ(sheet.album.genre, "Jazz");
    EXPECT_EQ(sheet.album.date, "1999");
    EXPECT_EQ(sheet.album.discId, "2A0B1C03");
    EXPECT_EQ(sheet.album.comment, "Ripped with care");
    ASSERT_EQ(sheet.tracks.size(), 3u);
    EXPECT_EQ(sheet.imageFiles(), std::vector{dir_.path() / "album.flac"});

    const std::vector<std::string> titles{"Opening", "Second Thoughts", "Closing"};
    // Tracks 1 and 3 have no PERFORMER of their own and take the album's.
    const std::vector<std::string> performers{"The Trio", "Guest Singer", "The Trio"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sheet.tracks[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(sheet.tracks[i].title, titles[i]);
        EXPECT_EQ(sheet.tracks[i].performer, performers[i]);
    }
    EXPECT_EQ(sheet.tracks[1].songwriter, "A. Writer");

    // 44.1 kHz is 588 samples a frame; the pause before track 2 (INDEX 00) ends track 1.
    const int64_t imageSamples = 20'000'000;
    // Track 1 runs up to track 2's INDEX 01 and so includes the 150-frame pause. The last track
    // runs to the end of the image, 20,000,000 - 24,787*588 samples.
    const int64_t expectedStarts[] = {0, 13'500 * 588, 24'787 * 588};
    const int64_t expectedLengths[] = {13'500 * 588, (24'787 - 13'500) * 588,
                                       imageSamples - 24'787 * 588};
    for (size_t i = 0; i < 3; ++i) {
        int64_t start = -1, length = -1;
        ASSERT_TRUE(sheet.tracks[i].sampleRange(44'100, imageSamples, start, length));
        EXPECT_EQ(start, expectedStarts[i]) << "track " << i + 1;
        EXPECT_EQ(length, expectedLengths[i]) << "track " << i + 1;
    }
}

TEST_F(CueSheetReaderTest, TracksJoinedCoverTheWholeImageAtEveryRate)
{
    write("album.flac", "image");
    CueSheet sheet;
    ASSERT_TRUE(reader_.readFile(write("album.cue", kThreeTracks), sheet));
    // 8,000 and 32,000 are not multiples of 75, so some frame positions fall between samples. At
    // 8,000 Hz track 3 starts at 24,787*8000/75 = 2,643,946.67. Whatever rounding sampleRange
    // uses, each track must start exactly where the one before it ended, and the last must end at
    // the image's end.
    for (const int rate : {8'000, 22'050, 32'000, 44'100, 48'000, 88'200, 96'000, 192'000}) {
        const int64_t imageSamples = int64_t{rate} * 400; // 6:40
        int64_t next = 0;
        for (const CueTrack& track : sheet.tracks) {
            int64_t start = -1, length = -1;
            ASSERT_TRUE(track.sampleRange(rate, imageSamples, start, length));
            EXPECT_EQ(start, next) << rate << " Hz, track " << track.number;
            next = start + length;
        }
        EXPECT_EQ(next, imageSamples) << rate << " Hz";
    }
}

TEST_F(CueSheetReaderTest, DetectsTheCharacterSetOfTheSheet)
{
    write("album.flac", "image");
    const std::string latin1 = "TITLE \"Caf\xE9 M\xFCller\"\nFILE \"album.flac\" WAVE\n"
                               "TRACK 01 AUDIO\nTITLE \"\xC9t\xE9\"\nINDEX 01 00:00:00\n";
    const std::string utf8 = "TITLE \"Café Müller\"\nFILE \"album.flac\" WAVE\n"
                             "TRACK 01 AUDIO\nTITLE \"Été\"\nINDEX 01 00:00:00\n";
    // FF FE is the UTF-16LE byte order mark. Every Latin-1 byte is also the low byte of the UTF-16
    // code unit for the same character, so appending a zero byte after each one gives the same
    // sheet in UTF-16LE.
    std::string utf16le = "\xFF\xFE";
    for (const char c : latin1) {
        utf16le.push_back(c);
        utf16le.push_back('\0');
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"latin1", latin1},
        {"utf8", utf8},
        {"utf8-bom", "\xEF\xBB\xBF" + utf8},
        {"utf16le-bom", utf16le},
    };
    // All four encodings must decode to identical UTF-8 text.
    for (const Case& c : cases) {
        CueSheet sheet;
        const Status status = reader_.readFile(write(std::string(c.name) + ".cue", c.bytes), sheet);
        ASSERT_TRUE(status) << c.name << ": " << status.message();
        EXPECT_EQ(sheet.album.title, "Café Müller") << c.name;
        ASSERT_EQ(sheet.tracks.size(), 1u) << c.name;
        EXPECT_EQ(sheet.tracks[0].title, "Été") << c.name;
    }
}

// Sheets of old Windows programs are in the set of their language: each reads as its own script
// under any locale, and the locale's set settles a text that reads as well in another set.
TEST_F(CueSheetReaderTest, ReadsSheetsInTheLegacySetsOfOtherScripts)
{
    write("album.flac", "image");
    // Builds a minimal one-track sheet in which only the album and track titles carry non-ASCII
    // bytes.
    const auto sheetOf = [](const std::string& album, const std::string& track) {
        return "TITLE \"" + album + "\"\nFILE \"album.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"" + track +
               "\"\nINDEX 01 00:00:00\n";
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* album;
        const char* track;
        std::string locale;
    };
    // Each case pairs legacy bytes with the UTF-8 text they must decode to. An empty locale gives
    // the default order of sets. The last three cases run under a locale whose own set differs
    // from the sheet's.
    const Case cases[] = {
        {"cp1251", sheetOf("\xCD\xEE\xF7\xED\xFB\xE5 \xEF\xE5\xF1\xED\xE8", "\xD3\xF2\xF0\xEE"), "Ночные песни", "Утро", ""},
        {"shift-jis", sheetOf("\x96\xE9\x82\xCC\x89\xCC", "\x82\xD0\x82\xA9\x82\xE8"), "夜の歌", "ひかり", ""},
        {"cp1252", sheetOf("Caf\xE9 M\xFCller", "\xC9t\xE9"), "Café Müller", "Été", ""},
        {"cp1251-under-japanese", sheetOf("\xCD\xEE\xF7\xED\xFB\xE5 \xEF\xE5\xF1\xED\xE8", "\xD3\xF2\xF0\xEE"),
         "Ночные песни", "Утро", "ja_JP.UTF-8"},
        {"cp1252-under-russian", sheetOf("Caf\xE9 M\xFCller", "\xC9t\xE9"), "Café Müller", "Été", "ru_RU.UTF-8"},
        {"cp1250-under-polish", sheetOf("\xA3\xF3" "d\x9F", "\xA3\xF3" "d\x9F"), "Łódź", "Łódź", "pl_PL.UTF-8"},
    };
    for (const Case& c : cases) {
        // A reader built here tries character sets in the order the locale gives; the fixture's
        // reader_ uses its default decoder.
        const CueSheetReader reader(TextDecoder(TextDecoder::charsetsForLocale(c.locale)));
        CueSheet sheet;
        const Status status = reader.readFile(write(std::string(c.name) + ".cue", c.bytes), sheet);
        ASSERT_TRUE(status) << c.name << ": " << status.message();
        EXPECT_EQ(sheet.album.title, c.album) << c.name;
        ASSERT_EQ(sheet.tracks.size(), 1u) << c.name;
        EXPECT_EQ(sheet.tracks[0].title, c.track) << c.name;
    }
}

TEST_F(CueSheetReaderTest, TheLocaleNamesTheLegacySetTriedFirst)
{
    // The locale's language, and a charset given in the locale name such as ISO-8859-15, choose
    // the first set tried. C, empty and English locales fall back to CP1252.
    const std::pair<const char*, const char*> cases[] = {
        {"ru_RU.UTF-8", "CP1251"}, {"ja_JP.UTF-8", "CP932"},   {"pl_PL.utf8", "CP1250"},
        {"sr_RS@latin", "CP1250"}, {"zh_TW.UTF-8", "CP950"},  {"de_DE.ISO-8859-15", "ISO-8859-15"},
        {"C.UTF-8", "CP1252"},     {"", "CP1252"},             {"en_US.UTF-8", "CP1252"},
    };
    for (const auto& [locale, first] : cases) {
        const std::vector<std::string> sets = TextDecoder::charsetsForLocale(locale);
        ASSERT_FALSE(sets.empty()) << locale;
        EXPECT_EQ(sets.front(), first) << locale;
        // Whatever the locale, CP1252, CP1251 and CP932 each appear exactly once in the list, so a
        // sheet in any of them can still be read.
        for (const char* always : {"CP1252", "CP1251", "CP932"})
            EXPECT_EQ(std::count(sets.begin(), sets.end(), always), 1) << locale << " " << always;
    }
}

TEST_F(CueSheetReaderTest, ReadsSheetsWhateverTheirLineEnds)
{
    write("album.flac", "image");
    // One CRLF text gives the LF-only and CR-only variants, made by removing one of the two
    // characters everywhere.
    std::string lf(kThreeTracks), cr(kThreeTracks);
    std::erase(lf, '\r');
    std::erase(cr, '\n');
    for (const auto& [name, text] : {std::pair{"crlf", std::string(kThreeTracks)}, std::pair{"lf", lf},
                                     std::pair{"cr", cr}}) {
        CueSheet sheet;
        const Status status = reader_.readFile(write(std::string(name) + ".cue", text), sheet);
        ASSERT_TRUE(status) << name << ": " << status.message();
        EXPECT_EQ(sheet.album.title, "Night Sessions") << name;
        EXPECT_EQ(sheet.album.comment, "Ripped with care") << name;
        ASSERT_EQ(sheet.tracks.size(), 3u) << name;
        EXPECT_EQ(sheet.tracks[1].title, "Second Thoughts") << name;
        // A start frame of 24,787 shows that track 3's INDEX line was still parsed with the right
        // number after line ends changed.
        EXPECT_EQ(sheet.tracks[2].startFrame, 24'787) << name;
    }
}

// A sheet in a legacy set names its image by the bytes the name has on the disk beside it, or, when
// the image was renamed since, by the name's text.
TEST_F(CueSheetReaderTest, AnImageIsFoundByTheSheetsOwnBytesOrItsText)
{
    // The first image's name on disk holds a single non-UTF-8 byte. The second's holds the UTF-8
    // form of the name, while the sheet spells it with the one-byte legacy form.
    write("caf\xE9.flac", "image");
    write("M\xC3\xBCller.flac", "image");
    // In the first pair the sheet's bytes match the disk name exactly. In the second they do not,
    // so the image can only be found through the name's decoded text.
    for (const auto& [image, onDisk] : {std::pair{"caf\xE9.flac", "caf\xE9.flac"},
                                        std::pair{"M\xFCller.flac", "M\xC3\xBCller.flac"}}) {
        CueSheet sheet;
        const std::string text = std::string("TITLE \"\xC9t\xE9\"\nFILE \"") + image + "\" WAVE\nTRACK 01 AUDIO\n"
                                 "INDEX 01 00:00:00\n";
        const Status status = reader_.readFile(write("latin.cue", text), sheet);
        ASSERT_TRUE(status) << onDisk << ": " << status.message();
        ASSERT_EQ(sheet.tracks.size(), 1u);
        EXPECT_EQ(sheet.tracks[0].imageFile, dir_.path() / onDisk);
        EXPECT_EQ(sheet.album.title, "Été");
    }
}

TEST_F(CueSheetReaderTest, EmbeddedSheetBelongsToItsImage)
{
    const auto image = dir_.path() / "renamed image.flac";
    CueSheet sheet;
    // An embedded sheet ignores the file name in its FILE line, and every track is tied to the
    // image passed in.
    ASSERT_TRUE(reader_.readEmbedded(kThreeTracks, image, sheet));
    ASSERT_EQ(sheet.tracks.size(), 3u);
    for (const CueTrack& track : sheet.tracks)
        EXPECT_EQ(track.imageFile, image);

    // An embedded sheet may name only one image, so a second FILE line is refused.
    const std::string twoImages = "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                  "FILE \"b.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n";
    EXPECT_FALSE(reader_.readEmbedded(twoImages, image, sheet));
}

TEST_F(CueSheetReaderTest, EachImageOfASheetEndsItsLastTrack)
{
    write("side a.wav", "a");
    write("side b.wav", "b");
    const std::string text = "FILE \"side a.wav\" WAVE\n"
                             "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                             "TRACK 02 AUDIO\nINDEX 01 01:00:00\n"
                             "FILE \"side b.wav\" WAVE\n"
                             "TRACK 03 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n";
    CueSheet sheet;
    const Status status = reader_.readFile(write("sides.cue", text), sheet);
    ASSERT_TRUE(status) << status.message();
    ASSERT_EQ(sheet.tracks.size(), 3u);
    EXPECT_EQ(sheet.imageFiles().size(), 2u);
    // Track 1 ends where track 2 starts, 01:00:00 = 4,500 frames. Track 2 is the last on side a,
    // so it has no end frame and runs to the end of that image.
    EXPECT_EQ(sheet.tracks[0].endFrame, 4'500);
    EXPECT_EQ(sheet.tracks[1].endFrame, std::nullopt);
    EXPECT_EQ(sheet.tracks[2].imageFile, dir_.path() / "side b.wav");
    EXPECT_EQ(sheet.tracks[2].startFrame, 0) << "the first track of an image keeps its pause";
    EXPECT_EQ(sheet.tracks[2].endFrame, std::nullopt);
}

TEST_F(CueSheetReaderTest, RefusesBrokenSheetsWithAClearError)
{
    write("album.flac", "image");
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    // Each broken sheet must fail with a message that contains the expected fragment.
    const Case cases[] = {
        {"missing-image", "FILE \"gone.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "names the image \"gone.flac\", which does not exist"},
        {"no-tracks", "FILE \"album.flac\" WAVE\n", "malformed or lists no tracks"},
        {"not-a-sheet", "just some words\nand more\n", "malformed or lists no tracks"},
        {"binary", std::string("FILE \0\x01\x02", 8), "binary data"},
        {"no-index", "FILE \"album.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"x\"\n", "no INDEX 01"},
        {"backwards",
         "FILE \"album.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 02:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 01:00:00\n",
         "does not start after"},
        {"huge-line", "TITLE \"" + std::string(5000, 'x') + "\"\n", "too long"},
        {"index-past-99", "FILE \"album.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 500 00:00:00\n",
         "invalid index number"},
        {"index-overflow",
         "FILE \"album.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 4294967297 00:00:00\n",
         "invalid index number"},
        {"itself", "FILE \"itself.cue\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "names itself as its image"},
        {"pipe", "FILE \"pipe.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "names the image \"pipe.wav\", which is not a regular file (a named pipe)"},
        {"device", "FILE \"/dev/null\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "names the image \"null\", which is not a regular file (a device)"},
    };
    // Never opened: reading a pipe nobody writes to would wait for ever.
    ASSERT_EQ(::mkfifo((dir_.path() / "pipe.wav").c_str(), 0644), 0);
    for (const Case& c : cases) {
        CueSheet sheet;
        const Status status = reader_.readFile(write(std::string(c.name) + ".cue", c.text), sheet);
        ASSERT_FALSE(status) << c.name;
        EXPECT_NE(status.message().find(c.expected), std::string::npos)
            << c.name << ": " << status.message();
    }

    // A sheet path that does not exist must also fail, apart from the message checks.
    CueSheet sheet;
    const Status missing = reader_.readFile(dir_.path() / "absent.cue", sheet);
    EXPECT_FALSE(missing);
}

TEST_F(CueSheetReaderTest, ABrokenSheetDoesNotChangeHowTheNextOneReads)
{
    write("album.flac", "image");
    // Each case breaks off mid-token or mid-quote. The genre comes from the very first line of
    // kThreeTracks, so a missing genre shows that the reader carried something from the failed
    // parse into the next one.
    for (const char* broken : {"TITLE\n", "REM COMMENT", "REM REPLAYGAIN_ALBUM_GAIN\n",
                               "FILE \"x", "\"unterminated"}) {
        CueSheet sheet;
        EXPECT_FALSE(reader_.readBytes(broken, dir_.path(), sheet)) << broken;
        ASSERT_TRUE(reader_.readFile(write("album.cue", kThreeTracks), sheet)) << broken;
        EXPECT_EQ(sheet.album.genre, "Jazz") << "first line lost after " << broken;
        EXPECT_EQ(sheet.album.title, "Night Sessions") << broken;
    }
}

// libcue prints a line for every sheet it cannot parse and keeps the memory of the sheet.
TEST_F(CueSheetReaderTest, SheetsLibcueCannotParseLeaveNoTraceInThisProcess)
{
    // The last line gives a track number that is not a number, which the underlying parser
    // rejects.
    const std::string broken = "FILE \"album.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK AUDIO AUDIO\n";
    CueSheet sheet;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(reader_.readBytes(broken, dir_.path(), sheet));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // mallinfo2().uordblks is the glibc count of heap bytes in use. A hundred failed parses may
    // add less than 32 KiB, so even a small leak on each parse exceeds it.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i)
        (void)reader_.readBytes(broken, dir_.path(), sheet);
    // Each failed parse used to keep more than a kilobyte.
    EXPECT_LT(mallinfo2().uordblks, before + 32 * 1024);
}

// An audiobook's sheet: 150 chapters a minute apart over two images, the second image beginning at
// chapter 121, and chapters past the 99 a disc can hold.
TEST_F(CueSheetReaderTest, ASheetOfMoreThan99TracksKeepsEveryTrackAndNoMemory)
{
    write("part 1.flac", "image");
    write("part 2.flac", "image");
    std::string text = "PERFORMER \"The Reader\"\nTITLE \"Long Book\"\nFILE \"part 1.flac\" WAVE\n";
    for (int chapter = 1; chapter <= 150; ++chapter) {
        if (chapter == 121)
            text += "FILE \"part 2.flac\" WAVE\n";
        // Chapters 1 to 120 start at minutes 0 to 119 of part 1. Chapter 121 starts part 2 again
        // at minute 0.
        const int minute = chapter <= 120 ? chapter - 1 : chapter - 121;
        char line[96];
        // %02d is a minimum width only, so chapters from 100 on are written with three digits.
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    TITLE \"Chapter %d\"\n    INDEX 01 %02d:00:00\n",
                      chapter, chapter, minute);
        text += line;
    }
    const auto path = write("book.cue", text);
    CueSheet sheet;
    const Status status = reader_.readFile(path, sheet);
    ASSERT_TRUE(status) << status.message();
    EXPECT_EQ(sheet.album.title, "Long Book");
    ASSERT_EQ(sheet.tracks.size(), 150u);
    for (int chapter = 1; chapter <= 150; ++chapter) {
        const CueTrack& track = sheet.tracks[size_t(chapter) - 1];
        const int minute = chapter <= 120 ? chapter - 1 : chapter - 121;
        EXPECT_EQ(track.number, chapter);
        EXPECT_EQ(track.title, "Chapter " + std::to_string(chapter));
        EXPECT_EQ(track.performer, "The Reader") << chapter;
        EXPECT_EQ(track.imageFile.filename(), chapter <= 120 ? "part 1.flac" : "part 2.flac") << chapter;
        EXPECT_EQ(track.startFrame, minute * 60 * CueTrack::kFramesPerSecond) << chapter;
        const bool lastOfImage = chapter == 120 || chapter == 150;
        // Every chapter ends one minute, 4,500 frames, after its start except the last one of each
        // image, which runs to the image's end.
        EXPECT_EQ(track.endFrame, lastOfImage ? std::nullopt : std::optional<int64_t>((minute + 1) * 4'500)) << chapter;
    }

    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(reader_.readFile(path, sheet));
    // The sheet is emptied before the second measurement, so the tracks it holds are not counted
    // as growth.
    sheet = {};
    // Tracks past the 99th used to be written over one another, each leaking its record.
    EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);
}

TEST_F(CueSheetReaderTest, TrackBeyondTheImageIsAnError)
{
    write("album.flac", "image");
    CueSheet sheet;
    ASSERT_TRUE(reader_.readFile(write("album.cue", kThreeTracks), sheet));
    int64_t start = 0, length = 0;
    // A 60-second image at 44,100 Hz ends long before track 3's start at 330 s, so sampleRange
    // fails and its message names the track.
    const Status status = sheet.tracks[2].sampleRange(44'100, 44'100 * 60, start, length);
    ASSERT_FALSE(status);
    EXPECT_NE(status.message().find("Track 3"), std::string::npos) << status.message();
}

} // namespace
