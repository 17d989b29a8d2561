// Rhythmbox's library as the application reads it: songs with their tags, static playlists, and
// nothing from what is not a local song or not well-formed.

#include "platform/system/AtomicFile.h"
#include "platform/tqkit/TQKitMusicLibrary.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class TQKitMusicLibraryTest : public ::testing::Test {
protected:
    static void write(const char* name, const std::string& text)
    {
        fs::create_directories(TQKitMusicLibraryPath().parent_path());
        ASSERT_TRUE(sonvale::writeFileAtomically(TQKitMusicLibraryPath().parent_path() / name, text));
    }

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
    EXPECT_EQ(morning.id, "file:///home/me/Music/Caf%C3%A9%20Tunes/01%20Morning.flac");
    EXPECT_EQ(morning.location, "/home/me/Music/Café Tunes/01 Morning.flac");
    EXPECT_EQ(morning.properties,
              nlohmann::json({{"title", "Morning Tide"}, {"artist", "Nora Vale"}, {"albumArtist", "Various & Friends"},
                              {"trackNumber", 3}, {"rating", 50}, {"year", 1999}, {"tempo", 120}}));
    EXPECT_FALSE(TQKitMusicPlaylistTracks("My Top Rated"));
    EXPECT_FALSE(TQKitMusicTrackWithId("http://example.org/a.mp3"));
    EXPECT_EQ(TQKitMusicTracksWithIds({"file:///home/me/Music/harbour.mp3", "file:///nowhere"}).size(), 1u);
}

TEST_F(TQKitMusicLibraryTest, AChangedLibraryIsReadAgainAndABrokenOneHasNothing)
{
    write("rhythmdb.xml", kDatabase);
    ASSERT_TRUE(TQKitMusicTrackWithId("file:///home/me/Music/harbour.mp3"));
    write("rhythmdb.xml", "<rhythmdb><entry type=\"song\"><location>file:///x.mp3</location>");
    EXPECT_TRUE(TQKitMusicLibraryExists());
    EXPECT_FALSE(TQKitMusicTrackWithId("file:///home/me/Music/harbour.mp3"));
    EXPECT_FALSE(TQKitMusicTrackWithId("file:///x.mp3"));
    EXPECT_TRUE(TQKitMusicPlaylistNames().empty());
}

} // namespace
