#pragma once

// The desktop music player's library that the application imports from: Rhythmbox's, read only,
// from its two files in $XDG_DATA_HOME/rhythmbox: "rhythmdb.xml" (the tracks: songs with their
// location and tags) and "playlists.xml" (the playlists; static ones list their tracks by
// location). Without "rhythmdb.xml" there is no library and the windows hide what names it.
//
// A track's id is its location as the library writes it (a file:// URL); its properties carry
// the tags under the property names of the music library ("title", "albumArtist", "trackNumber",
// "rating" 0-100, "year", "dateAdded", ...): only the tags the file has, not the words the player
// shows in place of missing ones. Songs the player hides because their file has gone are left
// out, from the playlists too. Qt-free.
//
// A file that cannot be read (not a regular file, larger than kTQKitMusicLibraryMaxBytes, not
// well-formed, declaring entities of its own, nesting deeper than the player ever does) leaves the
// library empty, says why in one line on stderr and in TQKitMusicLibraryProblem().
//
// Threads: any thread; a reading is kept and read again only when the files change. Reading a
// large library takes seconds: the windows read it on a worker. Conversion threads
// and the windows serialise their use of the library with TQKitMusicLibraryMutex().

#include "platform/tqkit/TQKitMutex.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// More than a library of a few hundred thousand tracks takes.
inline constexpr size_t kTQKitMusicLibraryMaxBytes = 256u << 20;

struct TQKitMusicTrack {
    std::string id;
    std::string location;      // the track's local file
    nlohmann::json properties; // its tags as an object of property names
};

// The library's track file ($XDG_DATA_HOME/rhythmbox/rhythmdb.xml).
std::filesystem::path TQKitMusicLibraryPath();
// The library's track file exists (it may still be unreadable).
bool TQKitMusicLibraryExists();
// The name of the player whose library this is ("Rhythmbox"), empty when there is none.
std::string TQKitMusicPlayerName();
// The lock that serialises every use of the library between threads.
TQKitMutex& TQKitMusicLibraryMutex();

// Why the library's files as they are now cannot be read, in a sentence; empty when they can (or
// there is no library).
std::string TQKitMusicLibraryProblem();
// The names of the static playlists, in the library's order; empty without a readable library.
std::vector<std::string> TQKitMusicPlaylistNames();
// The tracks of the playlist `name` in its order (locations the library does not know are left
// out); nothing when there is no such playlist.
std::optional<std::vector<TQKitMusicTrack>> TQKitMusicPlaylistTracks(const std::string& name);
// The track of that id, or nothing.
std::optional<TQKitMusicTrack> TQKitMusicTrackWithId(const std::string& id);
// The tracks of `ids` in that order; ids the library does not know are left out.
std::vector<TQKitMusicTrack> TQKitMusicTracksWithIds(const std::vector<std::string>& ids);
