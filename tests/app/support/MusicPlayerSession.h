#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace sonvale::test {

// A session bus of the test's own and, on it, the stand-in of Rhythmbox (MusicPlayerStandIn.cpp)
// over the library the test wrote, so that the export to the player's playlists meets a player
// that answers as Rhythmbox does, and no service of the machine's desktop. The process's session
// bus is the private one for the life of the object: make it before the process first talks to
// its session bus, since Qt connects to that once per process.
class MusicPlayerSession final {
public:
    MusicPlayerSession();
    ~MusicPlayerSession();
    MusicPlayerSession(const MusicPlayerSession&) = delete;
    MusicPlayerSession& operator=(const MusicPlayerSession&) = delete;

    bool busIsUp() const { return !address_.isEmpty(); }
    // Starts the player over the library as it is now; false when it did not take its bus name.
    bool startPlayer();
    // Stops the player; returns what its playlists took, "<playlist>\t<location>" in order.
    QStringList stopPlayer();

private:
    QTemporaryDir folder_; // the bus's configuration and socket
    QProcess bus_;
    QProcess player_;
    QByteArray address_;
    QByteArray previousAddress_;
};

} // namespace sonvale::test
