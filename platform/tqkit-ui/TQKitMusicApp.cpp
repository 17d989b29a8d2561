/*
 * Connects the windows to the desktop music player. Names and availability come from the library
 * reader. Playlist names are read on a thread-pool worker under the library mutex and delivered
 * back on the main thread. Exports go to the running player over the session D-Bus.
 * TQKitMusicAddToPlaylist fills a TQKitMusicAddResult that TQKitMusicShowResult turns into one
 * message box, and TQKitMusicAccessRequest lets the windows go on only while the library exists.
 */
#include "platform/tqkit-ui/TQKitMusicApp.h"

#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMainThread.h"
#include "platform/tqkit/TQKitMusicLibrary.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <filesystem>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Each D-Bus call waits at most ten seconds, so a player that does not answer holds the calling
// thread no longer than that per call.
constexpr int kPlayerTimeoutMs = 10000;

} // namespace

QString TQKitMusicAppName() { return QString::fromStdString(TQKitMusicPlayerName()); }

bool TQKitMusicAvailable() { return TQKitMusicLibraryExists(); }

QString TQKitMusicExportTitle() { return u"Export to %1"_s.arg(TQKitMusicAppName()); }

QString TQKitMusicLibraryTitle() { return u"a"_s; }

void TQKitMusicPlaylistNamesLoad(QObject* context, std::function<void(const QStringList& names, const QString& problem)> done)
{
    // Only a QPointer to context travels to the worker.
    QThreadPool::globalInstance()->start([guard = QPointer<QObject>(context), done = std::move(done)] {
        std::vector<std::string> names;
        std::string problem;
        {
            // One lock covers both reads, so the names and the problem come from the same state of
            // the library.
            std::lock_guard lock(TQKitMusicLibraryMutex());
            names = TQKitMusicPlaylistNames();
            problem = TQKitMusicLibraryProblem();
        }
        QStringList list;
        for (const std::string& name : names)
            list.append(QString::fromStdString(name));
        // The names and problem are copied into the queued call, which is dropped if context was
        // deleted in the meantime.
        TQKitPerformOnMainThreadWhileAlive(guard, [done, list, problem] { done(list, QString::fromStdString(problem)); });
    });
}

TQKitMusicAddResult TQKitMusicAddToPlaylist(const std::string& name, const std::vector<std::string>& files)
{
    TQKitMusicAddResult result;
    result.playlistName = name;
    // An empty name returns before any D-Bus call, and none of the files appears in the result.
    if (name.empty()) {
        result.error = "The playlist has no name.";
        return result;
    }
    // Two proxies on the same service: one manages playlists, the other looks up library entries.
    QDBusInterface playlists(u"org.gnome.Rhythmbox3"_s, u"/org/gnome/Rhythmbox3/PlaylistManager"_s,
                             u"org.gnome.Rhythmbox3.PlaylistManager"_s, QDBusConnection::sessionBus());
    QDBusInterface library(u"org.gnome.Rhythmbox3"_s, u"/org/gnome/Rhythmbox3/RhythmDB"_s,
                           u"org.gnome.Rhythmbox3.RhythmDB"_s, QDBusConnection::sessionBus());
    playlists.setTimeout(kPlayerTimeoutMs);
    library.setTimeout(kPlayerTimeoutMs);
    const QString playlist = QString::fromStdString(name);
    const QDBusReply<QStringList> existing = playlists.call(u"GetPlaylists"_s);
    // A failed GetPlaylists means the player did not answer, and the D-Bus error message goes into
    // error.
    if (!existing.isValid()) {
        result.error = u"%1 does not answer: %2"_s.arg(TQKitMusicAppName(), existing.error().message()).toStdString();
        return result;
    }
    // CreatePlaylist runs only when the name is not listed yet, so an existing playlist is reused.
    if (!existing.value().contains(playlist) && !QDBusReply<void>(playlists.call(u"CreatePlaylist"_s, playlist)).isValid()) {
        result.error = u"%1 could not create the playlist."_s.arg(TQKitMusicAppName()).toStdString();
        return result;
    }
    for (const std::string& file : files) {
        std::error_code error;
        // Missing files, directories and paths that cannot be checked go to failed without asking
        // the player.
        if (!std::filesystem::is_regular_file(file, error)) {
            result.failed.push_back(file);
            continue;
        }
        // The path's bytes become a percent-encoded file URI, so a name that is not UTF-8 reaches
        // the player unchanged.
        const QString uri = TQKitFilePath::fromBytes(file).url().toString(QUrl::FullyEncoded);
        // A failed GetEntryProperties is taken to mean the player holds no entry for that URI, so
        // the file goes to outsideLibrary and is not added.
        if (!QDBusReply<QVariantMap>(library.call(u"GetEntryProperties"_s, uri)).isValid()) {
            result.outsideLibrary.push_back(file);
            continue;
        }
        const bool added = QDBusReply<void>(playlists.call(u"AddToPlaylist"_s, playlist, uri)).isValid();
        (added ? result.added : result.failed).push_back(file);
    }
    return result;
}

void TQKitMusicShowResult(QWidget* window, const TQKitMusicAddResult& result)
{
    const QString playlist = QString::fromStdString(result.playlistName);
    QStringList lines;
    // Lines are built in order: the count added, the error, the files outside the library, then
    // the failed files. One file added and one missing gives the count line, "Could not add:" and
    // the missing path.
    if (!result.added.empty()) {
        lines.append(result.added.size() == 1
                         ? u"1 file has been added to the playlist \"%1\"."_s.arg(playlist)
                         : u"%1 files have been added to the playlist \"%2\"."_s.arg(result.added.size()).arg(playlist));
    }
    if (!result.error.empty())
        lines.append(QString::fromStdString(result.error));
    const auto listFiles = [&lines](const QString& heading, const std::vector<std::string>& files) {
        if (files.empty())
            return;
        lines.append(heading);
        for (const std::string& file : files)
            lines.append(QString::fromStdString(file));
    };
    listFiles(u"Not in the %1 library, so not added (add their folder to the library in %1, then export "
              u"again):"_s.arg(TQKitMusicAppName()),
              result.outsideLibrary);
    listFiles(u"Could not add:"_s, result.failed);
    TQKitShowMessageBox(window, TQKitMusicExportTitle(), lines.join(u'\n'), 0);
}

bool TQKitMusicAccessRequest(QWidget* window, const QString& title)
{
    // Returns true at once when the library exists, without showing a box.
    if (TQKitMusicAvailable())
        return true;
    TQKitShowMessageBox(window, title,
                        u"No music library was found.\n\nSonvale reads Rhythmbox's library from \"%1\"."_s.arg(
                            QDir::toNativeSeparators(QString::fromStdString(TQKitMusicLibraryPath().string()))),
                        0);
    return false;
}
