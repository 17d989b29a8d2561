/*
 * Drives SourcePlaylistReader::readFile over playlist and link files written into a temporary
 * music folder, and checks each PlaylistEntry's state, resolved path or URL, title, duration and
 * problem text. SetUp creates three audio files, so entries naming them resolve to Found while the
 * others come out Missing, Remote or Unsupported. Each test writes a list with write(), reads it
 * into a fresh SourcePlaylist and compares the entries in order; a failing Status must name the
 * file it was about. The last test feeds binary, oversized, deeply nested and entity-expanding
 * input and expects errors or bounded entries, never a crash.
 */
#include "engine/lists/SourcePlaylistReader.h"
#include "platform/system/AtomicFile.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>

using namespace sonvale;
using namespace sonvale::lists;
using State = PlaylistEntry::State;

namespace {

class SourcePlaylistReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sub folder must exist before the loop writes "sub/two words.mp3" into it; the three
        // names cover a space, a subfolder and non-ASCII bytes, which every list kind below then
        // has to resolve.
        std::filesystem::create_directories(dir_.path() / "music" / "sub");
        for (const char* name : {"one.flac", "sub/two words.mp3", "Ünïcödé.wav"})
            ASSERT_TRUE(writeFileAtomically(dir_.path() / "music" / name, "audio"));
    }

    // Writes the list beside the audio files so its relative items resolve against the music
    // folder; a failed write is only an EXPECT, so the path is still returned and the read that
    // follows shows the failure.
    std::filesystem::path write(const std::string& name, std::string_view bytes)
    {
        const auto path = dir_.path() / "music" / name;
        EXPECT_TRUE(writeFileAtomically(path, bytes, 0644));
        return path;
    }

    std::filesystem::path music(const std::string& name) const { return dir_.path() / "music" / name; }

    // Bytes that are letters, digits or one of / . - _ are kept and every other byte becomes %XX
    // in upper-case hex, one byte at a time, so a space gives %20 and a multi-byte UTF-8 character
    // gives several escapes.
    std::string fileUrl(const std::string& name) const
    {
        // "Ünïcödé.wav" and "two words" escaped as a URL would be.
        std::string url = "file://";
        for (const unsigned char c : music(name).string()) {
            if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
                url.push_back(static_cast<char>(c));
            } else {
                // Four bytes hold '%', two hex digits and the NUL that snprintf writes.
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                url += escaped;
            }
        }
        return url;
    }

    test::TempDir dir_;
    SourcePlaylistReader reader_;
};

// pathOrUrl is compared with PlaylistEntry::url for Remote entries and, joined to the music
// folder, with PlaylistEntry::path for every other state.
struct Expected {
    State state;
    std::string pathOrUrl; // relative to the music folder for local files
    std::string title;
};

TEST_F(SourcePlaylistReaderTest, ReadsEveryKindWithItsItemsResolved)
{
    const std::string unicodeUrl = fileUrl("Ünïcödé.wav");
    // The outcome most kinds share: three local files Found, the stream Remote without being
    // looked for on disk, gone.ogg Missing, and titles One and Two only where the format carries
    // them.
    const std::vector<Expected> standard{
        {State::Found, "one.flac", "One"},
        {State::Found, "sub/two words.mp3", "Two"},
        {State::Found, "Ünïcödé.wav", ""},
        {State::Remote, "https://radio.example/stream.mp3", ""},
        {State::Missing, "gone.ogg", ""},
    };
    struct Case {
        const char* file;
        std::string text;
        std::vector<Expected> expected;
    };
    // Each text hides a quirk: M3U mixes CRLF and LF, has a quoted comma among EXTINF attributes,
    // a comment, a blank line and padding around gone.ogg; PLS gives File3 before File2 yet the
    // entries come out by number; XSPF and ASX escape the space as %20; WPL uses a backslash and
    // gives no titles; ASX mixes tag case; RAM stops at --stop--, so later.mp3 is never read.
    const std::vector<Case> cases{
        {"list.m3u8",
         "#EXTM3U\n#EXTINF:215,One\none.flac\r\n#EXTINF:-1 tvg=\"a,b\",Two\nsub/two words.mp3\n" +
             unicodeUrl + "\n# a comment\nhttps://radio.example/stream.mp3\n\n  gone.ogg  \n",
         standard},
        {"list.pls",
         "[playlist]\nFile1=one.flac\nTitle1=One\nLength1=215\nFile3=" + unicodeUrl +
             "\nFile2=sub/two words.mp3\nTitle2=Two\nFile4=https://radio.example/stream.mp3\n"
             "File5=gone.ogg\nNumberOfEntries=5\nVersion=2\n",
         standard},
        {"list.xspf",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>"
         "<track><location>one.flac</location><title>One</title><duration>215000</duration></track>"
         "<track><location>sub/two%20words.mp3</location><title>Two</title></track>"
         "<track><location>" + unicodeUrl + "</location></track>"
         "<track><location>https://radio.example/stream.mp3</location></track>"
         "<track><location>gone.ogg</location></track>"
         "</trackList></playlist>",
         standard},
        {"list.wpl",
         "<?wpl version=\"1.0\"?>\n<smil><head><title>x</title></head><body><seq>"
         "<media src=\"one.flac\"/><media src=\"sub\\two words.mp3\"/>"
         "<media src=\"" + unicodeUrl + "\"/><media src=\"https://radio.example/stream.mp3\"/>"
         "<media src=\"gone.ogg\"/></seq></body></smil>",
         {{State::Found, "one.flac", ""},
          {State::Found, "sub/two words.mp3", ""},
          {State::Found, "Ünïcödé.wav", ""},
          {State::Remote, "https://radio.example/stream.mp3", ""},
          {State::Missing, "gone.ogg", ""}}},
        {"list.asx",
         "<ASX version=\"3.0\"><Entry><Title>One</Title><Ref HREF=\"one.flac\"/></Entry>"
         "<entry><title>Two</title><ref href=\"sub/two%20words.mp3\"/></entry>"
         "<ENTRY><REF HREF=\"" + unicodeUrl + "\"/></ENTRY>"
         "<entry><ref href=\"https://radio.example/stream.mp3\"/></entry>"
         "<entry><ref href=\"gone.ogg\"/></entry></ASX>",
         standard},
        {"list.ram", "one.flac\n# comment\nhttps://radio.example/stream.mp3\n--stop--\nlater.mp3\n",
         {{State::Found, "one.flac", ""}, {State::Remote, "https://radio.example/stream.mp3", ""}}},
        {"link.url", "[InternetShortcut]\r\nURL=https://radio.example/stream.mp3\r\n",
         {{State::Remote, "https://radio.example/stream.mp3", ""}}},
        {"link.desktop",
         "[Desktop Entry]\nType=Link\nName=Radio\nURL=https://radio.example/stream.mp3\n",
         {{State::Remote, "https://radio.example/stream.mp3", "Radio"}}},
        {"link.webloc",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>URL</key><string>" + unicodeUrl + "</string></dict></plist>",
         {{State::Found, "Ünïcödé.wav", ""}}},
    };

    // SCOPED_TRACE names the file in any failure, since every kind shares the same checking body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SourcePlaylist list;
        // Each case reads into a fresh SourcePlaylist, so entries from an earlier kind cannot leak
        // into the count.
        const Status status = reader_.readFile(write(c.file, c.text), list);
        ASSERT_TRUE(status) << status.message();
        ASSERT_EQ(list.entries.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const PlaylistEntry& entry = list.entries[i];
            const Expected& expected = c.expected[i];
            EXPECT_EQ(entry.state, expected.state) << "item " << i << ": " << entry.problem;
            if (expected.state == State::Remote)
                EXPECT_EQ(entry.url, expected.pathOrUrl) << "item " << i;
            else
                EXPECT_EQ(entry.path, music(expected.pathOrUrl)) << "item " << i;
            EXPECT_EQ(entry.title, expected.title) << "item " << i;
        }
        const std::string file = c.file;
        // Only these kinds give a length for the first item: 215 seconds in M3U and PLS and 215000
        // milliseconds in XSPF must all come out as 215000 ms.
        if (file == "list.m3u8" || file == "list.pls" || file == "list.xspf") {
            EXPECT_EQ(list.entries[0].durationMs, 215'000);
        }
    }
}

TEST_F(SourcePlaylistReaderTest, MissingAndUnusableItemsAreReportedOneByOne)
{
    SourcePlaylist list;
    // One bad item must not spoil the list: six lines give six entries in order, with gone.flac
    // Missing and named in its problem, then the FTP URL, the drive-letter path, the file URL with
    // a host and the 9000-character line each Unsupported with some problem text, and one.flac
    // still Found after them.
    ASSERT_TRUE(reader_.readFile(write("odd.m3u",
                                       "gone.flac\nftp://host/a.mp3\nC:\\Music\\a.mp3\n"
                                       "file://otherhost/x.flac\n" +
                                           std::string(9000, 'x') + "\none.flac\n"),
                                 list));
    ASSERT_EQ(list.entries.size(), 6u);
    EXPECT_EQ(list.entries[0].state, State::Missing);
    EXPECT_NE(list.entries[0].problem.find("gone.flac"), std::string::npos);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(list.entries[i].state, State::Unsupported) << i;
        EXPECT_FALSE(list.entries[i].problem.empty()) << i;
    }
    EXPECT_EQ(list.entries[5].state, State::Found);
}

// A list in a legacy set names a file by the bytes its name has on the disk beside it, or, when the
// file was renamed to UTF-8 since, by the name's text; the title is always text.
TEST_F(SourcePlaylistReaderTest, LegacyCharacterSetOfAnM3uIsDecoded)
{
    // The first name is stored on disk as UTF-8 while the list spells it in legacy bytes, so it
    // can only be found through its decoded text; the second is stored under the very bytes the
    // list holds, so it must be found by those bytes while its title and location still come out
    // as UTF-8.
    ASSERT_TRUE(writeFileAtomically(music("Caf\xC3\xA9.mp3"), "audio"));
    ASSERT_TRUE(writeFileAtomically(music("No\xEBl.mp3"), "audio"));
    // The same two items in M3U and PLS form must give identical entries.
    for (const auto& [name, text] : {std::pair{"old.m3u", "#EXTINF:10,Caf\xE9\nCaf\xE9.mp3\n#EXTINF:10,No\xEBl\nNo\xEBl.mp3\n"},
                                     std::pair{"old.pls", "[playlist]\nFile1=Caf\xE9.mp3\nTitle1=Caf\xE9\nFile2=No\xEBl.mp3\n"
                                                          "Title2=No\xEBl\n"}}) {
        SourcePlaylist list;
        ASSERT_TRUE(reader_.readFile(write(name, text), list)) << name;
        ASSERT_EQ(list.entries.size(), 2u) << name;
        EXPECT_EQ(list.entries[0].state, State::Found) << name;
        EXPECT_EQ(list.entries[0].path, music("Caf\xC3\xA9.mp3")) << name;
        EXPECT_EQ(list.entries[0].title, "Caf\xC3\xA9") << name;
        EXPECT_EQ(list.entries[1].state, State::Found) << name;
        EXPECT_EQ(list.entries[1].path, music("No\xEBl.mp3")) << name;
        EXPECT_EQ(list.entries[1].title, "No\xC3\xABl") << name;
        // location carries the item's text converted to UTF-8 even though path keeps the raw bytes
        // that matched on disk.
        EXPECT_EQ(list.entries[1].location, "No\xC3\xABl.mp3") << name;
    }
}

// Lists write fractions of a second with a '.' whatever the language of the one reading them.
TEST_F(SourcePlaylistReaderTest, DurationsWithFractionsAreReadUnderALocaleWithADecimalComma)
{
    // Only the numeric locale changes; locale-dependent parsing such as strtod stops at the '.'
    // under a decimal-comma locale, which would give 215000 ms instead of 215400.
    const test::ScopedNumericLocale german("de_DE.UTF-8");
    // Without the locale installed the test fails instead of passing without having tested
    // anything.
    ASSERT_TRUE(german.active()) << "localedef could not make de_DE.UTF-8";
    for (const auto& [file, text] : {std::pair{"list.m3u", "#EXTINF:215.4,One\none.flac\n"},
                                     std::pair{"list.pls", "[playlist]\nFile1=one.flac\nLength1= 215.4\n"}}) {
        SourcePlaylist list;
        ASSERT_TRUE(reader_.readFile(write(file, text), list)) << file;
        ASSERT_EQ(list.entries.size(), 1u) << file;
        EXPECT_EQ(list.entries[0].durationMs, 215'400) << file;
    }
}

TEST_F(SourcePlaylistReaderTest, HostileInputGivesErrorsNotCrashes)
{
    // 100000 nested elements that are never closed: the test expects a readable list with no
    // entries and no crash.
    std::string deep = "<?xml version=\"1.0\"?><playlist><trackList>";
    for (int i = 0; i < 100'000; ++i)
        deep += "<a>";
    // Five levels of entities, each ten times the last: &e; would expand to 100000 characters and
    // the location to 400000, which the checks below keep under 1000.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE playlist [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
        "<playlist><trackList><track><location>&e;&e;&e;&e;</location></track></trackList></playlist>";
    // The loop runs through i == kMaxPlaylistEntries, so there is one line more than the limit and
    // the whole list is refused.
    std::string manyEntries;
    for (size_t i = 0; i <= kMaxPlaylistEntries; ++i)
        manyEntries += "a\n";
    // Byte i is i * 7 truncated to char, which scatters NULs and control bytes through all 4096
    // bytes.
    std::string binary(4096, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 7);

    // Lists that cannot be read are errors; lists that can are read as far as they are sound.
    struct Case {
        const char* file;
        std::string bytes;
        bool readable;
        size_t entries;
    };
    // many.pls must keep exactly one entry from numbers that overflow 64 bits or reach 2^32;
    // nopls.pls lacks its [playlist] header; the link files have no URL, Type=Application or a
    // binary plist; huge-line.m3u is one entry.
    const Case cases[] = {
        {"binary.m3u", binary, false, 0},
        {"binary.xspf", binary, false, 0},
        {"deep.xspf", deep, true, 0},
        {"many.m3u", manyEntries, false, 0},
        {"many.pls", "[playlist]\nFile99999999999999999999=a\nFile4294967296=b\n", true, 1},
        {"nopls.pls", "File1=a.flac\n", false, 0},
        {"notxml.wpl", "this is not xml", false, 0},
        {"wrongroot.asx", "<html><body/></html>", false, 0},
        {"noaddress.url", "[InternetShortcut]\nIconIndex=0\n", false, 0},
        {"app.desktop", "[Desktop Entry]\nType=Application\nExec=rm -rf /\n", false, 0},
        {"binary.webloc", "bplist00\x01\x02", false, 0},
        {"huge-line.m3u", std::string(3 << 20, 'y'), true, 1},
    };
    for (const Case& c : cases) {
        SourcePlaylist list;
        const Status status = reader_.readFile(write(c.file, c.bytes), list);
        // A failing Status must carry the file's name, checked in the else branch, so the message
        // tells which list could not be read.
        EXPECT_EQ(status.isOk(), c.readable) << c.file << ": " << status.message();
        if (status)
            EXPECT_EQ(list.entries.size(), c.entries) << c.file;
        else
            EXPECT_NE(status.message().find(c.file), std::string::npos) << status.message();
    }

    // The entity bomb is never expanded: at most the literal text reaches the item.
    SourcePlaylist list;
    // The read may succeed or fail; only a successful one is checked, so the entity case never
    // demands an error, just bounded locations.
    if (reader_.readFile(write("laughs.xspf", laughs), list)) {
        for (const PlaylistEntry& entry : list.entries)
            EXPECT_LT(entry.location.size(), 1000u);
    }
    // A line of megabytes is one entry that fails, shown by its start alone: the window lays out
    // whatever text an item carries.
    ASSERT_TRUE(reader_.readFile(write("huge-line.m3u", std::string(3 << 20, 'y')), list));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].state, PlaylistEntry::State::Unsupported);
    EXPECT_LT(list.entries[0].location.size(), 1000u);
    EXPECT_NE(list.entries[0].problem.find("too long"), std::string::npos) << list.entries[0].problem;
    // A list too large to read is refused before it is read.
    const auto big = write("big.m3u", "");
    std::filesystem::resize_file(big, SourcePlaylistReader::kMaxListBytes + 1);
    EXPECT_FALSE(reader_.readFile(big, list));
    // A path that does not exist and an audio file that is no list kind both give a failing
    // Status.
    EXPECT_FALSE(reader_.readFile(music("absent.m3u"), list));
    EXPECT_FALSE(reader_.readFile(music("one.flac"), list));
}

} // namespace
