#pragma once

#include <QProcess>
#include <QStringList>

namespace sonvale::test {

// The stand-in of Rhythmbox (MusicPlayerStandIn.cpp) over the library the test wrote, on a session
// bus of the tests' own, so that the export to the player's playlists meets a player that answers
// as Rhythmbox does, and no service of the machine's desktop. Qt connects to the session bus once
// per process, so the private bus is the process's from the first session on, to its end.
class MusicPlayerSession final {
public:
    MusicPlayerSession();
    ~MusicPlayerSession();
    MusicPlayerSession(const MusicPlayerSession&) = delete;
    MusicPlayerSession& operator=(const MusicPlayerSession&) = delete;

    // The bus is there, without a player until startPlayer().
    bool busIsUp() const { return busIsUp_; }
    // Starts the player over the library as it is now; false when it did not take its bus name.
    bool startPlayer();
    // Stops the player; returns what its playlists took, "<playlist>\t<location>" in order.
    QStringList stopPlayer();

private:
    bool busIsUp_;
    QProcess player_;
};

} // namespace sonvale::test
