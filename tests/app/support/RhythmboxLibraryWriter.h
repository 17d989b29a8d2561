#pragma once

// Writes a Rhythmbox library where the application looks for one ($XDG_DATA_HOME/rhythmbox, under
// the test's home): songs with their tag elements, and playlists naming them by location.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace sonvale::test {

struct RhythmboxSong {
    QString path; // the song's file (its file URL when the name is not UTF-8); its location is the file URL
    std::vector<std::pair<QString, QString>> tags; // elements as Rhythmbox names them: "title", "rating", ...
};

struct RhythmboxPlaylist {
    QString name;
    QStringList paths;
    QString type = QStringLiteral("static");
};

// The location the library gives the file at `path`, which is also its track id.
QString rhythmboxLocation(const QString& path);
void writeRhythmboxLibrary(const std::vector<RhythmboxSong>& songs, const std::vector<RhythmboxPlaylist>& playlists);

} // namespace sonvale::test
