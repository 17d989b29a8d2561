/*
 * Tests two things on a fake XDG desktop built for each test: the lookup of applications that
 * handle a MIME type, and the hand-off of files to an application other than this one. SetUp
 * points XDG_DATA_DIRS and XDG_CONFIG_DIRS at folders inside a temporary home and sets the current
 * desktop. TearDown restores those variables. entry writes a plain desktop entry, and
 * recordingEntry writes one whose program records the paths it was given.
 */
#include "platform/tqkit-ui/TQKitMimeHandlers.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"

#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;
using sonvale::test::pumpUntil;

namespace {

// A desktop of its own: the user's folders in a temporary home, the system's in folders beside
// them, so that what the machine has installed plays no part. Only the machine's MIME database is
// kept (linked into the system's data folder), since the type of a file is read from it.
class TQKitMimeHandlersTest : public ::testing::Test {
protected:
    fs::path userApps() const { return home_.path() / ".local/share/applications"; }
    fs::path systemApps() const { return home_.path() / "system/applications"; }
    fs::path userConfig() const { return home_.path() / ".config"; }

    void SetUp() override
    {
        // The machine's MIME folder is located before the environment is redirected. Once
        // XDG_DATA_DIRS points at the temporary folders, this lookup would no longer find it.
        const QString mimeDatabase = QStandardPaths::locate(QStandardPaths::GenericDataLocation, u"mime"_s,
                                                            QStandardPaths::LocateDirectory);
        ASSERT_FALSE(mimeDatabase.isEmpty()) << "no MIME database on this machine";
        fs::create_directories(home_.path() / "system");
        fs::create_directory_symlink(mimeDatabase.toStdString(), home_.path() / "system/mime");
        for (const fs::path& folder : {userApps(), systemApps(), userConfig(), home_.path() / "etc-xdg"})
            fs::create_directories(folder);
        // Under the XDG MIME applications rules, a current desktop of "Test" makes the
        // desktop-specific file test-mimeapps.list count.
        const std::pair<const char*, std::string> desktop[] = {{"XDG_DATA_DIRS", (home_.path() / "system").string()},
                                                               {"XDG_CONFIG_DIRS", (home_.path() / "etc-xdg").string()},
                                                               {"XDG_CURRENT_DESKTOP", "Test:GNOME"}};
        for (const auto& [name, value] : desktop) {
            // Each variable's earlier value, or the fact that it was unset, is saved. TearDown can
            // then put back exactly what was there, unsetting the variables that had been unset.
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qputenv(name, QByteArray::fromStdString(value));
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

    void entry(const fs::path& folder, const std::string& id, const std::string& types, const std::string& more = {})
    {
        std::ofstream(folder / id) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=true %U\nMimeType="
                                   << types << "\n" << more;
    }

    // An entry whose program writes the files it was given to `received`.
    void recordingEntry(const std::string& id, const std::string& types, const fs::path& received)
    {
        const fs::path program = home_.path() / (id + ".sh");
        // The script writes to a .part file and renames it when done, so the test's existence
        // check never sees a half-written list.
        std::ofstream(program) << "#!/bin/sh\nfor f in \"$@\"; do echo \"$f\"; done > '" << received.string()
                               << ".part'\nmv '" << received.string() << ".part' '" << received.string() << "'\n";
        // owner_all makes the script executable, since Exec runs it directly.
        fs::permissions(program, fs::perms::owner_all);
        std::ofstream(systemApps() / id) << "[Desktop Entry]\nType=Application\nName=Player\nExec=\"" << program.string()
                                         << "\" %F\nMimeType=" << types << "\n";
    }

    sonvale::test::TempHome home_;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// Expected order, traced: the user's defaults name missing.desktop, which is skipped, then
// b-player. The system default adds c-editor. Of the entries that declare the type, a-player is
// dropped by Removed Associations and d-gone is Hidden. What remains is e-unrelated, added through
// the desktop-specific list.
TEST_F(TQKitMimeHandlersTest, DefaultsComeFirstInTheOrderOfTheirFilesThenTheEntriesThatDeclareTheType)
{
    entry(systemApps(), "a-player.desktop", "audio/mp4;");
    entry(systemApps(), "b-player.desktop", "audio/x-m4a;"); // an alias of the type counts as the type
    entry(systemApps(), "c-editor.desktop", "audio/mp4;");
    entry(userApps(), "d-gone.desktop", "audio/mp4;", "Hidden=true\n");
    entry(systemApps(), "e-unrelated.desktop", "image/png;");
    std::ofstream(home_.path() / "system/applications/mimeapps.list")
        << "[Default Applications]\naudio/mp4=c-editor.desktop\n";
    std::ofstream(userConfig() / "mimeapps.list") << "[Default Applications]\naudio/mp4=missing.desktop;b-player.desktop\n"
                                                  << "[Removed Associations]\naudio/mp4=a-player.desktop;\n";
    std::ofstream(userConfig() / "test-mimeapps.list") << "[Added Associations]\naudio/mp4=e-unrelated.desktop;\n";
    EXPECT_EQ(TQKitMimeHandlers(u"audio/mp4"_s),
              (QStringList{u"b-player.desktop"_s, u"c-editor.desktop"_s, u"e-unrelated.desktop"_s}));
    // No entry declares audio/flac and no list names it, so the result is empty.
    EXPECT_TRUE(TQKitMimeHandlers(u"audio/flac"_s).isEmpty());
}

TEST_F(TQKitMimeHandlersTest, AResultOpensInAnotherApplicationEvenWhereSonvaleIsTheDefault)
{
    // The desktop file name marks Sonvale's own entry, which is the default for audio/mp4 here, as
    // the one to pass over.
    QGuiApplication::setDesktopFileName(u"com.telquor.Sonvale"_s);
    const fs::path song = home_.path() / "song.m4a";
    std::ofstream(song) << "not audio, named as a result is";
    entry(userApps(), "com.telquor.Sonvale.desktop", "audio/mp4;audio/mpeg;");
    std::ofstream(userConfig() / "mimeapps.list") << "[Default Applications]\naudio/mp4=com.telquor.Sonvale.desktop\n";

    // No other application: the file comes back, for the window to say so.
    EXPECT_EQ(TQKitOpenFilesElsewhere({QString::fromStdString(song.string())}),
              QStringList{QString::fromStdString(song.string())});

    const fs::path received = home_.path() / "received.txt";
    // The recording player declares only the alias audio/x-m4a, yet it is still chosen for the
    // .m4a file.
    recordingEntry("player.desktop", "audio/x-m4a;", received);
    // An empty result means every file was handed off; gone.m4a does not exist and is not returned
    // either.
    EXPECT_TRUE(TQKitOpenFilesElsewhere({QString::fromStdString(song.string()),
                                         QString::fromStdString((home_.path() / "gone.m4a").string())})
                    .isEmpty());
    // The launch does not finish before the call returns, so events are pumped until the script's
    // rename makes the file appear.
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(received); }));
    std::string line;
    // std::ws skips leading whitespace, and only the first line is read; it holds the existing
    // song's path.
    std::getline(std::ifstream(received) >> std::ws, line);
    EXPECT_EQ(line, song.string());
}

} // namespace
