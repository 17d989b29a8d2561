#pragma once

// The desktop music player's library as the windows name and use it (platform/tqkit/
// TQKitMusicLibrary.h reads it): its names, its playlists, the export of converted files to one
// of them and the box that reports it.

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QObject;
class QWidget;

// The player whose library the application imports from ("Rhythmbox"); empty when there is none,
// and then every control that names it is hidden. Any thread.
QString TQKitMusicAppName();
// There is a library to import from and export to. Any thread.
bool TQKitMusicAvailable();
// The title of the export command and its boxes ("Export to Rhythmbox").
QString TQKitMusicExportTitle();
// The word before the library's name in "Select a Music playlist ...".
QString TQKitMusicLibraryTitle();
// Reads the library's playlists on a worker (a large library takes seconds) and hands their names,
// in its order, with why the library cannot be read (empty when it can) to `done` on the main
// thread, unless `context` has gone by then. Main thread.
void TQKitMusicPlaylistNamesLoad(QObject* context, std::function<void(const QStringList& names, const QString& problem)> done);

struct TQKitMusicAddResult {
    std::string playlistName;
    std::vector<std::string> added;  // files now in the playlist
    std::vector<std::string> failed; // files that could not be added
    // Files the player's library does not hold: its playlists keep only tracks of its library.
    std::vector<std::string> outsideLibrary;
    std::string error; // why nothing could be added (empty when something was)
    bool succeeded() const { return error.empty() && !added.empty(); }
    bool hasErrors() const { return !error.empty() || !failed.empty() || !outsideLibrary.empty(); }
};
// Adds `files` (paths, in their bytes) to the playlist `name`, created when missing. The library's files stay read only:
// the running player is asked over D-Bus (its playlist manager), so its own copy stays whole. The
// player takes any file into a playlist without a word but keeps it there only when the file is a
// track of its library, so files it does not know are not offered and are told apart.
// Main thread.
TQKitMusicAddResult TQKitMusicAddToPlaylist(const std::string& name, const std::vector<std::string>& files);
// Tells what an export added and what failed, in a box over `window`; a name that is not UTF-8
// shows a replacement mark where its bytes are not, as in the progress window's rows. Main thread.
void TQKitMusicShowResult(QWidget* window, const TQKitMusicAddResult& result);
// Access to the music library, asked before the windows read or change it: granted while it
// exists; without one, a box titled `title` over `window` says where it is looked for, and the
// answer is false. Main thread.
bool TQKitMusicAccessRequest(QWidget* window, const QString& title);
