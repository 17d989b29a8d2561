#include "tests/app/support/MusicPlayerSession.h"

#include "platform/tqkit/TQKitMusicLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <utility>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

// The processes end on their own should the test never stop them.
constexpr auto kLifetimeSeconds = "600";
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

// The process's session bus: started on first use, stopped with the application object.
class PrivateBus final {
public:
    static bool isUp()
    {
        if (!instance) {
            instance = new PrivateBus;
            qAddPostRoutine([] { delete std::exchange(instance, nullptr); });
        }
        return instance->up_;
    }

private:
    PrivateBus()
    {
        const QString configuration = folder_.filePath(u"bus.conf"_s);
        QFile file(configuration);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QString::fromLatin1(kBusConfiguration).arg(folder_.path()).toUtf8()) < 0)
            return;
        file.close();
        daemon_.start(u"timeout"_s, {QString::fromLatin1(kLifetimeSeconds), u"dbus-daemon"_s, u"--nofork"_s,
                                     u"--print-address"_s, u"--config-file="_s + configuration});
        const QByteArray address = firstLine(daemon_);
        up_ = !address.isEmpty();
        if (up_)
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    ~PrivateBus() { stop(daemon_); }

    static inline PrivateBus* instance = nullptr;
    QTemporaryDir folder_; // the configuration and the socket
    QProcess daemon_;
    bool up_ = false;
};

} // namespace

MusicPlayerSession::MusicPlayerSession() : busIsUp_(PrivateBus::isUp()) {}

MusicPlayerSession::~MusicPlayerSession() { stop(player_); }

bool MusicPlayerSession::startPlayer()
{
    if (!busIsUp_)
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
