// Rhythmbox's library as the application reads it: songs with their tags, static playlists, and
// nothing from what is not a local song or not well-formed.

#include "platform/system/AtomicFile.h"
#include "platform/tqkit/TQKitMusicLibrary.h"
#include "tests/support/StoredFileIntruders.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TQKitMusicLibraryTest : public ::testing::Test {
protected:
    // Writes a file beside the library path, creating its folder first; the atomic write replaces
    // the file whole.
    static void write(const char* name, const std::string& text)
    {
        fs::create_directories(TQKitMusicLibraryPath().parent_path());
        ASSERT_TRUE(sonvale::writeFileAtomically(TQKitMusicLibraryPath().parent_path() / name, text));
    }

    // Each test runs under a temporary home, so TQKitMusicLibraryPath points into it.
    sonvale::test::TempHome home_;
};

constexpr char kDatabase[] = R"(<?xml version="1.0" standalone="yes"?>
<rhythmdb version="2.0">
  <entry type="song">
    <title>Morning Tide</title>
    <artist>Nora Vale</artist>
    <album-artist>Various &amp; Friends</album-artist>
    <track-number>3</track-number>
    <rating>2.5</rating>
    <date>729920</date>
    <beats-per-minute>120</beats-per-minute>
    <location>file:///home/me/Music/Caf%C3%A9%20Tunes/01%20Morning.flac</location>
  </entry>
  <entry type="song">
    <title>Harbour</title>
    <location>file:///home/me/Music/harbour.mp3</location>
  </entry>
  <entry type="iradio">
    <title>Radio</title>
    <location>http://radio.example.org/stream</location>
  </entry>
  <entry type="song">
    <title>Streamed</title>
    <location>http://example.org/a.mp3</location>
  </entry>
</rhythmdb>
)";

// A queue, an automatic playlist and a static one; only the static playlist is listed, and Road
// Trip names one file the library does not have.
constexpr char kPlaylists[] = R"(<?xml version="1.0"?>
<rhythmdb-playlists>
  <playlist name="Play Queue" type="queue">
    <location>file:///home/me/Music/harbour.mp3</location>
  </playlist>
  <playlist name="My Top Rated" type="automatic"><conjunction/></playlist>
  <playlist name="Road Trip" type="static">
    <location>file:///home/me/Music/harbour.mp3</location>
    <location>file:///home/me/Music/gone.mp3</location>
    <location>file:///home/me/Music/Caf%C3%A9%20Tunes/01%20Morning.flac</location>
  </playlist>
</rhythmdb-playlists>
)";

TEST_F(TQKitMusicLibraryTest, SongsAndStaticPlaylistsComeWithTheirTags)
{
    // Before any file is written there is no library and no player name.
    EXPECT_FALSE(TQKitMusicLibraryExists());
    EXPECT_EQ(TQKitMusicPlayerName(), "");
    write("rhythmdb.xml", kDatabase);
    write("playlists.xml", kPlaylists);
    EXPECT_EQ(TQKitMusicLibraryPath(), home_.path() / ".local/share/rhythmbox/rhythmdb.xml");
    EXPECT_EQ(TQKitMusicPlayerName(), "Rhythmbox");

    EXPECT_EQ(TQKitMusicPlaylistNames(), std::vector<std::string>{"Road Trip"});
    const auto tracks = TQKitMusicPlaylistTracks("Road Trip");
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), 2u); // the track the library does not know is left out
    EXPECT_EQ((*tracks)[0].location, "/home/me/Music/harbour.mp3");
    const TQKitMusicTrack& morning = (*tracks)[1];
    // The id is the location exactly as stored, while the location becomes a decoded local path.
    EXPECT_EQ(morning.id, "file:///home/me/Music/Caf%C3%A9%20Tunes/01%20Morning.flac");
    EXPECT_EQ(morning.location, "/home/me/Music/Café Tunes/01 Morning.flac");
    // Tags are renamed, album-artist to albumArtist and beats-per-minute to tempo; the 2.5 rating
    // becomes 50, 20 per star, and the stored date gives the year.
    EXPECT_EQ(morning.properties,
              nlohmann::json({{"title", "Morning Tide"}, {"artist", "Nora Vale"}, {"albumArtist", "Various & Friends"},
                              {"trackNumber", 3}, {"rating", 50}, {"year", 1999}, {"tempo", 120}}));
    // An automatic playlist reads as absent, not as an empty list.
    EXPECT_FALSE(TQKitMusicPlaylistTracks("My Top Rated"));
    // A song on a web address is in the library file but is no track.
    EXPECT_FALSE(TQKitMusicTrackWithId("http://example.org/a.mp3"));
    // Of two ids only the known one is returned; the unknown id is skipped, not an error.
    EXPECT_EQ(TQKitMusicTracksWithIds({"file:///home/me/Music/harbour.mp3", "file:///nowhere"}).size(), 1u);
}

// The library writes "2.5" stars whatever the user's language; the application reads numbers under
// the locale of the environment, here one with a decimal comma.
TEST_F(TQKitMusicLibraryTest, HalfStarsAreReadUnderALocaleWithADecimalComma)
{
    // Only the numeric locale changes for this scope, and the test stops instead of passing when
    // the locale cannot be made.
    const sonvale::test::ScopedNumericLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active()) << "localedef could not make de_DE.UTF-8";
    write("rhythmdb.xml", kDatabase);
    write("playlists.xml", kPlaylists);
    const auto tracks = TQKitMusicPlaylistTracks("Road Trip");
    ASSERT_TRUE(tracks && tracks->size() == 2u);
    // Still 50: "2.5" is read with its dot whatever the locale's decimal sign.
    EXPECT_EQ((*tracks)[1].properties.value("rating", 0), 50);
}

// Shapes of a library the player wrote itself: the word it stores for a missing artist, album,
// genre or composer; a file's name as the title of a file without one; totals; escaped names; a
// song whose file has gone, which the player hides but keeps in its playlists; an empty playlist.
constexpr char kWrittenByThePlayer[] = R"(<?xml version="1.0" standalone="yes"?>
<rhythmdb version="2.0">
  <entry type="song">
    <title>Caf&#xE9; &#x2013; D&#xE9;j&#xE0; vu</title>
    <genre>Jazz</genre>
    <artist>&#xDC;n&#xEF;code Artist</artist>
    <album>&#xC5;lbum &#xF1;</album>
    <track-number>2</track-number>
    <disc-number>1</disc-number>
    <disc-total>2</disc-total>
    <location>file:///m/%C3%9Cn%C3%AFcode%20Artist/Caf%C3%A9%20D%C3%A9j%C3%A0%20vu.flac</location>
    <rating>5</rating>
    <date>730608</date>
    <composer>Unknown</composer>
  </entry>
  <entry type="song">
    <title>no tags at all.mp3</title>
    <genre>Unknown</genre>
    <artist>Unknown</artist>
    <album>Unknown</album>
    <track-number>3</track-number>
    <track-total>3</track-total>
    <location>file:///m/no%20tags%20at%20all.mp3</location>
    <date>0</date>
  </entry>
  <entry type="song">
    <title>Odd #name 100% &amp; [x]</title>
    <location>file:///m/odd%20%23name%20100%25%20&amp;%20%5Bx%5D%20%3B,'.ogg</location>
  </entry>
  <entry type="song">
    <title>Gone Song</title>
    <location>file:///m/gone.mp3</location>
    <hidden>1</hidden>
  </entry>
</rhythmdb>
)";

constexpr char kPlaylistsWrittenByThePlayer[] = R"xml(<?xml version="1.0"?>
<rhythmdb-playlists>
  <playlist name="Empty one" show-browser="true" browser-position="180" search-type="search-match" type="static"/>
  <playlist name="Mix &amp; Match &lt;1&gt; &#x2600;" show-browser="true" search-type="search-match" type="static">
    <location>file:///m/gone.mp3</location>
    <location>file:///m/odd%20%23name%20100%25%20&amp;%20%5Bx%5D%20%3B,'.ogg</location>
    <location>file:///m/no%20tags%20at%20all.mp3</location>
  </playlist>
  <playlist name="Play Queue (1)" show-browser="true" search-type="search-match" type="queue">
    <location>file:///m/no%20tags%20at%20all.mp3</location>
  </playlist>
</rhythmdb-playlists>
)xml";

TEST_F(TQKitMusicLibraryTest, ALibraryAsThePlayerWritesItGivesTheTagsTheFilesHave)
{
    write("rhythmdb.xml", kWrittenByThePlayer);
    write("playlists.xml", kPlaylistsWrittenByThePlayer);

    // Entities in playlist names are decoded; the empty static playlist is listed and the queue is
    // not.
    EXPECT_EQ(TQKitMusicPlaylistNames(), (std::vector<std::string>{"Empty one", "Mix & Match <1> ☀"}));
    const auto empty = TQKitMusicPlaylistTracks("Empty one");
    ASSERT_TRUE(empty);
    // A playlist with no entries is present but empty, unlike an automatic one.
    EXPECT_TRUE(empty->empty());
    const auto mix = TQKitMusicPlaylistTracks("Mix & Match <1> ☀");
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->size(), 2u); // the hidden song is left out
    // The &amp; of the XML and the percent escapes of the URL are both undone.
    EXPECT_EQ((*mix)[0].location, "/m/odd #name 100% & [x] ;,'.ogg");
    EXPECT_EQ((*mix)[0].properties, nlohmann::json({{"title", "Odd #name 100% & [x]"}}));
    // A title equal to the file's name and fields holding "Unknown" are left out, and a date of 0
    // gives no year.
    EXPECT_EQ((*mix)[1].properties, nlohmann::json({{"trackNumber", 3}, {"tracksTotal", 3}}));

    const auto cafe = TQKitMusicTrackWithId("file:///m/%C3%9Cn%C3%AFcode%20Artist/Caf%C3%A9%20D%C3%A9j%C3%A0%20vu.flac");
    ASSERT_TRUE(cafe);
    EXPECT_EQ(cafe->location, "/m/Ünïcode Artist/Café Déjà vu.flac");
    // A rating of 5 becomes 100, and the composer "Unknown" is left out.
    EXPECT_EQ(cafe->properties,
              nlohmann::json({{"title", "Café – Déjà vu"}, {"genre", "Jazz"}, {"artist", "Ünïcode Artist"},
                              {"album", "Ålbum ñ"}, {"trackNumber", 2}, {"discNumber", 1}, {"discsTotal", 2},
                              {"rating", 100}, {"year", 2001}}));
    // A hidden song is not found by id either.
    EXPECT_FALSE(TQKitMusicTrackWithId("file:///m/gone.mp3"));
}

TEST_F(TQKitMusicLibraryTest, AChangedLibraryIsReadAgainAndABrokenOneHasNothing)
{
    write("rhythmdb.xml", kDatabase);
    ASSERT_TRUE(TQKitMusicTrackWithId("file:///home/me/Music/harbour.mp3"));
    // Cut off before its closing tags, so the file can no longer be read.
    write("rhythmdb.xml", "<rhythmdb><entry type=\"song\"><location>file:///x.mp3</location>");
    // The file still exists even though it cannot be read.
    EXPECT_TRUE(TQKitMusicLibraryExists());
    // The rewritten file is read again, so the old harbour entry is gone, and the half-written
    // entry is not taken either.
    EXPECT_FALSE(TQKitMusicTrackWithId("file:///home/me/Music/harbour.mp3"));
    EXPECT_FALSE(TQKitMusicTrackWithId("file:///x.mp3"));
    EXPECT_TRUE(TQKitMusicPlaylistNames().empty());
}

// A library the reader refuses leaves nothing half-read behind and says why, once per version
// of the files: a user who sees no playlists learns what is wrong with the player's files.
TEST_F(TQKitMusicLibraryTest, ALibraryThatCannotBeReadSaysWhy)
{
    const std::string song = "<entry type=\"song\"><location>file:///m/a.mp3</location></entry>";
    // Four levels of entities, each ten times the last, would expand the title to 10,000
    // characters.
    const std::string bomb = R"(<?xml version="1.0"?>
<!DOCTYPE rhythmdb [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>
<rhythmdb version="2.0"><entry type="song"><title>&d;</title><location>file:///m/a.mp3</location></entry></rhythmdb>)";
    // An entity that names a file outside the library must not be read in.
    const std::string external = R"(<?xml version="1.0"?>
<!DOCTYPE rhythmdb [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
<rhythmdb version="2.0"><entry type="song"><title>&secret;</title><location>file:///m/a.mp3</location></entry></rhythmdb>)";
    // A valid song first, then an entry nested 40 elements deep, beyond the 32 levels the reader
    // allows.
    std::string deep = "<rhythmdb>" + song + "<entry type=\"song\">";
    for (int level = 0; level < 40; ++level)
        deep += "<x>";
    deep += "<location>file:///m/b.mp3</location>";
    for (int level = 0; level < 40; ++level)
        deep += "</x>";
    deep += "</entry></rhythmdb>";
    struct Case {
        std::string name;
        std::string tracks;    // rhythmdb.xml, when written as text
        std::string playlists; // playlists.xml
        std::function<void(const fs::path&)> plant; // of rhythmdb.xml, in place of text
        std::string why;
    };
    std::vector<Case> cases = {
        {"an entity bomb", bomb, "", nullptr, "entit"}, // refused by the parser itself, or by us
        {"an external entity", external, "", nullptr, "declares entities of its own"},
        {"bytes that are not UTF-8", "<rhythmdb>" + song + "<entry type=\"song\"><title>\xff\xfe</title></entry></rhythmdb>",
         "", nullptr, "line 1: "},
        {"nesting 40 deep", deep, "", nullptr, "nests deeper than 32 levels"},
        {"cut short", "<rhythmdb>" + song + "<entry type=\"song\"><location>file:///x.mp3</location>", "", nullptr,
         "line 1: "},
        {"a damaged playlist file", "<rhythmdb>" + song + "</rhythmdb>",
         "<rhythmdb-playlists><playlist name=\"P\" type=\"static\">", nullptr, "playlists.xml\" cannot be read (line 1: "},
    };
    // Adds cases from the shared helper that plant the library file themselves, each with its own
    // name and expected reason, sized against kTQKitMusicLibraryMaxBytes.
    for (auto& intruder : sonvale::test::storedFileIntruders(kTQKitMusicLibraryMaxBytes))
        cases.push_back({intruder.name, "", "", intruder.plant, intruder.why});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each case, so no case sees the files or the reported problem of the one
        // before.
        sonvale::test::TempHome home;
        fs::create_directories(TQKitMusicLibraryPath().parent_path());
        if (c.plant)
            c.plant(TQKitMusicLibraryPath());
        else
            write("rhythmdb.xml", c.tracks);
        if (!c.playlists.empty())
            write("playlists.xml", c.playlists);

        // Two questions are asked while stderr is captured, yet the expected output below is a
        // single line.
        testing::internal::CaptureStderr();
        // The valid song of the same file must not be returned: a refused library is dropped
        // whole.
        EXPECT_FALSE(TQKitMusicTrackWithId("file:///m/a.mp3"));
        EXPECT_TRUE(TQKitMusicPlaylistNames().empty());
        const std::string problem = TQKitMusicLibraryProblem();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
        EXPECT_EQ(said, "Sonvale: " + problem + "\n"); // once, not per question
    }

    // A library that reads well again has no problem.
    write("rhythmdb.xml", "<rhythmdb>" + song + "</rhythmdb>");
    // This write goes to the fixture's home as a new version of the file; it reads well and clears
    // the problem.
    EXPECT_TRUE(TQKitMusicTrackWithId("file:///m/a.mp3"));
    EXPECT_EQ(TQKitMusicLibraryProblem(), "");
}

// Locations of the library that name no file of this machine are no tracks; one that names a
// local file in any spelling of file:// is.
TEST_F(TQKitMusicLibraryTest, OnlyLocationsOfThisMachineAreTracks)
{
    const struct {
        const char* location;
        const char* path; // empty: no track
    } cases[] = {
        {"file:///m/a.mp3", "/m/a.mp3"},
        {"file://localhost/m/b.mp3", "/m/b.mp3"},
        {"file://server/share/c.mp3", ""},
        {"file://m/d.mp3", ""},
        {"file:///m/e%00.mp3", ""},
        {"smb://server/share/f.mp3", ""},
    };
    // All the locations go into one library, so each lookup sees the others too.
    std::string database = "<rhythmdb>";
    for (const auto& c : cases)
        database += std::string("<entry type=\"song\"><location>") + c.location + "</location></entry>";
    write("rhythmdb.xml", database + "</rhythmdb>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const std::optional<TQKitMusicTrack> track = TQKitMusicTrackWithId(c.location);
        // A missing track compares as an empty path.
        EXPECT_EQ(track ? track->location : "", c.path);
    }
}

// A field given again within its entry replaces the earlier one (an empty text says nothing), and
// of two songs with one location the first is the track.
TEST_F(TQKitMusicLibraryTest, RepeatedFieldsCountOnceAndTheFirstSongOfALocationWins)
{
    // A thousand repeats of title and rating: each replaces the last, so the title ends as t999
    // and a rating of 1 becomes 20.
    std::string database = "<rhythmdb><entry type=\"song\"><location>file:///m/a.mp3</location>";
    for (int i = 0; i < 1000; ++i)
        database += "<title>t" + std::to_string(i) + "</title><rating>1</rating>";
    // The empty title then leaves t999 standing, the artist "Unknown" adds nothing, and the second
    // song with the same location, titled "Second", loses to the first.
    database += "<title></title><artist>Unknown</artist></entry>"
                "<entry type=\"song\"><title>Second</title><location>file:///m/a.mp3</location></entry>"
                "<entry type=\"song\"><location>file:///m/b.mp3</location><hidden>1</hidden><hidden>0</hidden></entry>"
                "</rhythmdb>";
    write("rhythmdb.xml", database);
    const std::optional<TQKitMusicTrack> track = TQKitMusicTrackWithId("file:///m/a.mp3");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->properties, (nlohmann::json{{"title", "t999"}, {"rating", 20}}));
    EXPECT_FALSE(TQKitMusicTrackWithId("file:///m/b.mp3"));
}

} // namespace
