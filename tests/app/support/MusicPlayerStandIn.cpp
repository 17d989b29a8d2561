// Stands in for Rhythmbox on a session bus, for the tests of the export to its playlists. It owns the
// player's bus name and answers its library and playlist-manager interfaces as the player does: the
// library knows the tracks of the library file named by the first argument, by their locations, and
// refuses any other location; a playlist must exist, and then takes any location without a word.
//
// Standard output: "ready" once the name is owned, then "added <playlist>\t<location>" for each
// location a playlist took, each line flushed before the call is answered.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QSet<QString> libraryLocations(const QString& path)
{
    QSet<QString> locations;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return locations;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"location"_s)
            locations.insert(xml.readElementText());
    }
    return locations;
}

class RhythmDB final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Rhythmbox3.RhythmDB")

public:
    explicit RhythmDB(QSet<QString> locations) : locations_(std::move(locations)) {}

public Q_SLOTS:
    QVariantMap GetEntryProperties(const QString& uri)
    {
        if (!locations_.contains(uri)) {
            sendErrorReply(QDBusError::Failed, u"Entry %1 not found"_s.arg(uri));
            return {};
        }
        return {{u"location"_s, uri}};
    }

private:
    QSet<QString> locations_;
};

class PlaylistManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Rhythmbox3.PlaylistManager")

public Q_SLOTS:
    QStringList GetPlaylists() { return playlists_; }
    void CreatePlaylist(const QString& name)
    {
        if (playlists_.contains(name))
            sendErrorReply(QDBusError::Failed, u"Playlist %1 already exists"_s.arg(name));
        else
            playlists_.append(name);
    }
    void AddToPlaylist(const QString& playlist, const QString& uri)
    {
        if (!playlists_.contains(playlist))
            sendErrorReply(QDBusError::Failed, u"Unknown playlist: %1"_s.arg(playlist));
        else
            say(u"added %1\t%2"_s.arg(playlist, uri));
    }

private:
    QStringList playlists_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <rhythmdb.xml>\n", argv[0]);
        return 2;
    }
    RhythmDB library(libraryLocations(QString::fromLocal8Bit(argv[1])));
    PlaylistManager playlists;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(u"/org/gnome/Rhythmbox3/RhythmDB"_s, &library, QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(u"/org/gnome/Rhythmbox3/PlaylistManager"_s, &playlists, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(u"org.gnome.Rhythmbox3"_s)) {
        std::fprintf(stderr, "no session bus to stand on: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    say(u"ready"_s);
    return app.exec();
}

#include "MusicPlayerStandIn.moc"
