/*
 * Writes the two XML files of a Rhythmbox library: the song database at TQKitMusicLibraryPath(),
 * and playlists.xml in the same folder. One helper opens, truncates and frames each document.
 * Songs and playlist entries both name files through rhythmboxLocation(), so a playlist entry
 * matches its song's location text exactly. MusicPlayerStandIn reads those location elements back
 * as the tracks it knows.
 */
#include "tests/app/support/RhythmboxLibraryWriter.h"

#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit/TQKitMusicLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QUrl>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

void writeXml(const QString& path, const std::function<void(QXmlStreamWriter&)>& body)
{
    QFile file(path);
    // On a failed open, the assertion records a fatal failure and returns from this helper only,
    // so `body` never runs while the caller carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    body(xml);
    xml.writeEndDocument();
}

} // namespace

// The fully encoded form of TQKitFileUrl(path), so reserved characters such as spaces appear
// percent-encoded, identically in both files.
QString rhythmboxLocation(const QString& path) { return TQKitFileUrl(path).toString(QUrl::FullyEncoded); }

void writeRhythmboxLibrary(const std::vector<RhythmboxSong>& songs, const std::vector<RhythmboxPlaylist>& playlists)
{
    const QString database = QString::fromStdString(TQKitMusicLibraryPath().string());
    const QString folder = QFileInfo(database).path();
    // The folder must exist before either file is opened, since the playlists file is written
    // beside the database.
    ASSERT_TRUE(QDir().mkpath(folder));
    writeXml(database, [&](QXmlStreamWriter& xml) {
        xml.writeStartElement(u"rhythmdb"_s);
        xml.writeAttribute(u"version"_s, u"2.0"_s);
        for (const RhythmboxSong& song : songs) {
            xml.writeStartElement(u"entry"_s);
            xml.writeAttribute(u"type"_s, u"song"_s);
            // Tag elements are written in the order given, and the location comes last.
            for (const auto& [element, text] : song.tags)
                xml.writeTextElement(element, text);
            xml.writeTextElement(u"location"_s, rhythmboxLocation(song.path));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    });
    writeXml(folder + u"/playlists.xml"_s, [&](QXmlStreamWriter& xml) {
        xml.writeStartElement(u"rhythmdb-playlists"_s);
        for (const RhythmboxPlaylist& playlist : playlists) {
            xml.writeStartElement(u"playlist"_s);
            xml.writeAttribute(u"name"_s, playlist.name);
            xml.writeAttribute(u"type"_s, playlist.type);
            for (const QString& path : playlist.paths)
                xml.writeTextElement(u"location"_s, rhythmboxLocation(path));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    });
}

} // namespace sonvale::test
