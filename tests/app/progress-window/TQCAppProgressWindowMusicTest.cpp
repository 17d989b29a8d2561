// The music library in a progress window: the tags a Music import answers for each file, and the
// export of converted files, against a Rhythmbox library written by the test.

#include "app/controls/TQNSTextFieldLink.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "app/progress-window/TQCAppProgressWindowTunesTags.h"
#include "app/progress-window/TQCAppProgressWindowiTunesController.h"
#include "platform/system/AtomicFile.h"
#include "platform/tqkit/TQKitMusicLibrary.h"
#include "platform/tqkit/TQKitSettings.h"
#include "tests/app/progress-window/ProgressWindowFixture.h"
#include "tests/app/support/MusicPlayerSession.h"
#include "tests/app/support/RhythmboxLibraryWriter.h"
#include "tests/app/support/TQKitEngineStandIn.h"
#include "tests/support/QtTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <thread>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace sonvale::test {
namespace {

class ProgressWindowMusicTest : public ProgressWindowFixture {
protected:
    // A library that knows `song` by its title "Known".
    static void writeLibraryOf(const QString& song) { writeRhythmboxLibrary({{song, {{u"title"_s, u"Known"_s}}}}, {}); }
    // The answer to a tag request for `local`, and whether the list was replaced.
    std::pair<bool, TQKitTagList> ask(const QString& local, const QVariantMap& tracks)
    {
        TQKitConversionList* list = engine::createList(destination().string());
        TQKitTagList tags{{"_PATH_LOCAL", local.toStdString()}, {"_PATH_TEMP", temp_.string()}};
        const bool replaced = TQCAppProgressWindowTunesTags(list, tracks, &tags);
        TQKitConversionListRelease(list);
        return {replaced, tags};
    }
    static std::string valueOf(const TQKitTagList& tags, const std::string& name)
    {
        for (const auto& [key, value] : tags)
            if (key == name)
                return value;
        return "<none>";
    }

    // Ends the batch of `controller` with its one item converted to "<destination>/one.m4a".
    void finishOneItem(TQCAppProgressWindowController& controller) { finishItems(controller, {destination() / "one.m4a"}); }
    // Ends the batch of `controller` with its items converted to `results`, in order.
    static void finishItems(TQCAppProgressWindowController& controller, const std::vector<fs::path>& results)
    {
        const auto items = engine::items(controller.list());
        for (size_t i = 0; i < results.size(); ++i) {
            std::ofstream(results[i]) << "converted";
            engine::completeItem(items.at(i), "Converted", 0x42, results[i].string());
        }
        int32_t finished = TQKitConversionList::Finished;
        engine::setListState(controller.list(), finished);
        engine::notify(controller.list(), 2, &finished);
    }

    fs::path temp_ = home_.path() / "item-temp";
};


TEST_F(ProgressWindowMusicTest, TagsComeFromTheLibraryTrack)
{
    const QString song = addSource("song.wav");
    writeRhythmboxLibrary({{song,
                            {{u"title"_s, u"Morning Tide"_s},
                             {u"artist"_s, u"Nora Vale"_s},
                             {u"track-number"_s, u"3"_s},
                             {u"disc-number"_s, u"1"_s},
                             {u"rating"_s, u"4.000000"_s},
                             {u"play-count"_s, u"80"_s},
                             {u"date"_s, u"729920"_s}, // 15 June 1999
                             {u"first-seen"_s, u"1710496800"_s},
                             {u"comment"_s, u""_s},
                             {u"media-type"_s, u"audio/x-wav"_s}}}},
                          {});

    const auto [replaced, tags] = ask(song, {{song, rhythmboxLocation(song)}});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(valueOf(tags, "title"), "Morning Tide");
    EXPECT_EQ(valueOf(tags, "artist"), "Nora Vale");
    EXPECT_EQ(valueOf(tags, "trackNumber"), "3");
    EXPECT_EQ(valueOf(tags, "discNumber"), "1");
    EXPECT_EQ(valueOf(tags, "rating"), "80"); // four stars of five
    EXPECT_EQ(valueOf(tags, "playCounter"), "80");
    EXPECT_EQ(valueOf(tags, "year"), "1999");
    EXPECT_EQ(valueOf(tags, "dateAdded"), "1710496800");
    EXPECT_EQ(valueOf(tags, "comment"), "<none>");
    EXPECT_EQ(valueOf(tags, "_PATH_LOCAL"), "<none>");
    // The title comes before the album artist and the artist, the pairs after the texts.
    EXPECT_EQ(tags.front().first, "title");
}

TEST_F(ProgressWindowMusicTest, AFileThatIsNoLibraryTrackKeepsItsTags)
{
    const QString song = addSource("song.wav");
    writeLibraryOf(song);
    const QString other = addSource("other.wav");
    for (const auto& [local, tracks] : std::vector<std::pair<QString, QVariantMap>>{
             {other, {{song, rhythmboxLocation(song)}}}, // not in the dictionary
             {song, {{song, rhythmboxLocation(other)}}}, // the library has no such track
             {song, {{song, 7}}},          // not a track id
             {song, {}}}) {                // not a Music import
        const auto [replaced, tags] = ask(local, tracks);
        EXPECT_FALSE(replaced);
        EXPECT_EQ(valueOf(tags, "_PATH_LOCAL"), local.toStdString());
        EXPECT_EQ(tags.size(), 2u);
    }
}

TEST_F(ProgressWindowMusicTest, AStoppedConversionStopsWaitingForTheLibrary)
{
    const QString song = addSource("song.wav");
    writeLibraryOf(song);
    TQKitConversionList* list = engine::createList(destination().string());
    std::unique_lock held(TQKitMusicLibraryMutex()); // another conversion reads the library
    bool answered = false;
    bool replaced = true;
    std::thread asking([&] {
        TQKitTagList tags{{"_PATH_LOCAL", song.toStdString()}, {"_PATH_TEMP", temp_.string()}};
        replaced = TQCAppProgressWindowTunesTags(list, {{song, rhythmboxLocation(song)}}, &tags);
        answered = true;
    });
    TQKitConversionListStop(list);
    asking.join();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(replaced);
    held.unlock();
    TQKitConversionListRelease(list);
}

// The library's files stay as they are: the export asks the player, and says so when it does not
// answer. Without a library there is no export at all.
TEST_F(ProgressWindowMusicTest, TheExportAsksThePlayerAndIsOfferedOnlyWithALibrary)
{
    fs::remove(TQKitMusicLibraryPath());
    auto plain = openWindow({addSource("one.wav")});
    ASSERT_TRUE(waitUntilStarted(*plain));
    finishOneItem(*plain);
    EXPECT_TRUE(plain->sendToiTunesLink()->isHidden());

    const QString song = addSource("song.wav");
    writeLibraryOf(song);
    const std::string library = *sonvale::readWholeFile(TQKitMusicLibraryPath());
    MusicPlayerSession session; // a desktop session where the player is not running
    ASSERT_TRUE(session.busIsUp()) << "dbus-daemon did not start";
    TQKitSettingWriteText("TQCSetting", "iTunesPlayListName", "Road Trip");
    auto controller = openWindow({addSource("two.wav")});
    ASSERT_TRUE(waitUntilStarted(*controller));
    finishOneItem(*controller);
    ASSERT_FALSE(controller->sendToiTunesLink()->isHidden());
    EXPECT_EQ(controller->sendToiTunesLink()->text(), u"Export to Rhythmbox"_s);

    Q_EMIT controller->sendToiTunesLink()->clicked();
    ASSERT_TRUE(pumpUntil([] { return scriptedResponder().requests().size() == 2; }));
    EXPECT_EQ(scriptedResponder().titles(), (QStringList{u"Export to Rhythmbox"_s, u"Export to Rhythmbox"_s}));
    EXPECT_EQ(scriptedResponder().requests().front().message,
              u"Please specify Rhythmbox playlist to add converted files:"_s);
    EXPECT_TRUE(scriptedResponder().requests().back().message.startsWith(u"Rhythmbox does not answer"_s))
        << scriptedResponder().requests().back().message.toStdString();
    EXPECT_EQ(*sonvale::readWholeFile(TQKitMusicLibraryPath()), library);
    EXPECT_TRUE(delegate_.closed.isEmpty());
}

// A result whose name is not UTF-8 is exported as a UTF-8 one, against a player on a bus of the
// test's own: the player is asked for it by the location it keeps for that file, and the box names
// it readably, under the same heading as the other.
TEST_F(ProgressWindowMusicTest, ALatin1NamedResultIsExportedAsAUtf8One)
{
    MusicPlayerSession session;
    ASSERT_TRUE(session.busIsUp()) << "dbus-daemon did not start";
    TQKitSettingWriteText("TQCSetting", "iTunesPlayListName", "Road Trip");
    auto controller = openWindow({addSource("one.wav"), addSource("two.wav")});
    ASSERT_TRUE(waitUntilStarted(*controller));
    const fs::path utf8 = destination() / "Caf\xc3\xa9.m4a";
    const fs::path latin1 = destination() / "Caf\xe9.m4a";
    finishItems(*controller, {utf8, latin1});

    const QString folder = QString::fromStdString(destination().string());
    const QString folderUrl = u"file://"_s + QString::fromLatin1(QUrl::toPercentEncoding(folder, "/"));
    // Where the player keeps the two files: their bytes percent-encoded, as a file URL.
    const QStringList locations{folderUrl + u"/Caf%C3%A9.m4a"_s, folderUrl + u"/Caf%E9.m4a"_s};
    const QString exportedBox = u"2 files have been added to the playlist \"Road Trip\"."_s;
    const QString outsideBox = QStringList{u"Not in the Rhythmbox library, so not added (add their folder to the "
                                           u"library in Rhythmbox, then export again):"_s,
                                           folder + u"/Caf\u00e9.m4a"_s, folder + u"/Caf\ufffd.m4a"_s}
                                   .join(u'\n');
    struct Case {
        const char* library;
        bool holdsBoth;
        QString box;
        QStringList added;
    };
    for (const Case& c : {Case{"holds neither", false, outsideBox, {}},
                          Case{"holds both", true, exportedBox,
                               {u"Road Trip\t"_s + locations[0], u"Road Trip\t"_s + locations[1]}}}) {
        SCOPED_TRACE(c.library);
        std::vector<RhythmboxSong> songs;
        if (c.holdsBoth)
            songs = {{locations[0], {}}, {locations[1], {}}};
        writeRhythmboxLibrary(songs, {});
        ASSERT_TRUE(session.startPlayer());
        scriptedResponder().reset();
        Q_EMIT controller->sendToiTunesLink()->clicked();
        ASSERT_TRUE(pumpUntil([] { return scriptedResponder().requests().size() == 2; }));
        EXPECT_EQ(scriptedResponder().requests().back().message.toStdString(), c.box.toStdString());
        EXPECT_EQ(session.stopPlayer().join(u'\n').toStdString(), c.added.join(u'\n').toStdString());
    }
}

// Enter in the export's playlist field keeps the name as typed, also beside a longer name of the
// player's that it begins or one that differs only in case.
TEST_F(ProgressWindowMusicTest, EnterInTheExportsPlaylistFieldKeepsTheNameAsTyped)
{
    writeRhythmboxLibrary({}, {{u"Road Trip"_s, {}}, {u"Mix"_s, {}}});
    for (const QString& typed : {u"Road"_s, u"mix"_s, u"Road Trip"_s, u"Night Drive"_s}) {
        TQCAppProgressWindowiTunesController options;
        options.view()->show();
        QComboBox* playlists = options.comboboxPlaylists();
        ASSERT_TRUE(pumpUntil([&] { return playlists->count() == 2; })); // read on a worker
        playlists->lineEdit()->clear();
        QTest::keyClicks(playlists->lineEdit(), typed);
        QTest::keyClick(playlists->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(options.playlistName(), typed);
    }
}

} // namespace
} // namespace sonvale::test
