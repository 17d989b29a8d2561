#include "tests/app/support/MusicPlayerSession.h"

#include "platform/tqkit/TQKitMusicLibrary.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

// Both processes end on their own should the test never stop them.
constexpr auto kLifetimeSeconds = "300";
constexpr int kStartMs = 10000;

// A bus that owns no service but the ones started on it: nothing is activated from the machine.
constexpr char kBusConfiguration[] = R"(<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The first line the process writes, without its line end; empty when none comes.
QByteArray firstLine(QProcess& process)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(kStartMs))
            return {};
    }
    return process.readLine().trimmed();
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate(); // `timeout` hands the signal on to its command
    process.waitForFinished(kStartMs);
}

} // namespace

MusicPlayerSession::MusicPlayerSession() : previousAddress_(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
{
    const QString configuration = folder_.filePath(u"bus.conf"_s);
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromLatin1(kBusConfiguration).arg(folder_.path()).toUtf8()) < 0)
        return;
    file.close();
    bus_.start(u"timeout"_s, {QString::fromLatin1(kLifetimeSeconds), u"dbus-daemon"_s, u"--nofork"_s,
                              u"--print-address"_s, u"--config-file="_s + configuration});
    address_ = firstLine(bus_);
    if (!address_.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
}

MusicPlayerSession::~MusicPlayerSession()
{
    stop(player_);
    stop(bus_);
    qputenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_);
}

bool MusicPlayerSession::startPlayer()
{
    if (!busIsUp())
        return false;
    player_.start(u"timeout"_s, {QString::fromLatin1(kLifetimeSeconds), QStringLiteral(SONVALE_MUSIC_PLAYER_STANDIN),
                                 QString::fromStdString(TQKitMusicLibraryPath().string())});
    return firstLine(player_) == "ready";
}

QStringList MusicPlayerSession::stopPlayer()
{
    stop(player_);
    QStringList added;
    for (const QByteArray& line : player_.readAllStandardOutput().split('\n')) {
        if (line.startsWith("added "))
            added.append(QString::fromUtf8(line.mid(6)));
    }
    return added;
}

} // namespace sonvale::test
