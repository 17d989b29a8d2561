/*
 * Tests the single-instance launcher and the reading of launch arguments into open requests. The
 * first TQKitSingleInstance to call becomeRunningInstance on a socket path owns it. A later
 * instance on the same path gets false and forwards argument lists with handOver, which the
 * running one emits as argumentsReceived. A running instance that is quitting, or has called
 * stopListening, makes a later launch wait until it is destroyed; that launch then reports
 * TookOver and answers connections itself. The remaining tests check that relative, absolute, URL
 * and non-UTF-8 arguments keep the bytes of their file names through the text, request and
 * file-URL helpers.
 */
#include "platform/tqkit-ui/TQKitAppMain.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitSingleInstance.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using sonvale::test::pumpEvents;
using sonvale::test::pumpUntil;

namespace {

// Each test gets its own temporary folder, so socket paths and lock files never meet between
// tests.
class TQKitSingleInstanceTest : public ::testing::Test {
protected:
    // The lock file tested below is this same path with ".lock" appended.
    QString socketPath() const { return QString::fromStdString((folder_.path() / "s.socket").string()); }

    sonvale::test::TempDir folder_;
};

TEST_F(TQKitSingleInstanceTest, LaterInstanceHandsItsArgumentsToTheRunningOne)
{
    TQKitSingleInstance running(socketPath());
    ASSERT_TRUE(running.becomeRunningInstance());
    QList<QStringList> received;
    // The connection's context is the running instance, which lives on this thread, so the slot
    // runs here when events are pumped.
    QObject::connect(&running, &TQKitSingleInstance::argumentsReceived, &running,
                     [&](const QStringList& arguments) { received.append(arguments); });

    // The later launch is another process in life; here a thread with an instance of its own.
    std::atomic<bool> done{false};
    // Starts true so that a thread which never reaches the call still fails the EXPECT_FALSE
    // below.
    bool becameRunning = true;
    int forwarded = 0;
    std::thread later([&] {
        TQKitSingleInstance second(socketPath());
        becameRunning = second.becomeRunningInstance();
        if (!becameRunning) {
            // The empty list is forwarded too and must arrive as an empty entry rather than be
            // dropped, so received ends with two lists.
            for (const QStringList& arguments : {QStringList{u"/music/a.flac"_s, u"https://example.org/x.mp3"_s}, QStringList{}})
                forwarded += second.handOver(arguments) == TQKitSingleInstance::Handover::Taken;
        }
        done = true;
    });
    // Pumping instead of joining at once lets the running instance, whose events run on this
    // thread, accept and read the connections; a bare join would leave handOver with nobody
    // answering.
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    later.join();
    EXPECT_FALSE(becameRunning);
    EXPECT_EQ(forwarded, 2);
    EXPECT_EQ(received, (QList<QStringList>{{u"/music/a.flac"_s, u"https://example.org/x.mp3"_s}, {}}));
}

// A launch while the running instance quits, or after it stopped listening on its way out, takes
// nothing to it: it waits for the instance to end and then runs on its own.
TEST_F(TQKitSingleInstanceTest, ALaunchWhileTheRunningOneEndsTakesItsPlace)
{
    for (const bool stillListening : {true, false}) {
        SCOPED_TRACE(stillListening ? "quitting" : "no longer listening");
        auto running = std::make_unique<TQKitSingleInstance>(socketPath());
        ASSERT_TRUE(running->becomeRunningInstance());
        bool asked = false;
        // The callback records that the running instance consulted it and returns true, so the
        // instance answers as one that is quitting.
        running->setQuitting([&asked] { return asked = true; });
        QList<QStringList> received;
        QObject::connect(running.get(), &TQKitSingleInstance::argumentsReceived, running.get(),
                         [&](const QStringList& arguments) { received.append(arguments); });
        if (!stillListening)
            running->stopListening();

        std::atomic<bool> done{false};
        std::atomic<bool> answersLaterLaunches{false};
        TQKitSingleInstance::Handover handover = TQKitSingleInstance::Handover::Failed;
        std::thread later([&] {
            TQKitSingleInstance second(socketPath());
            // Must wait until the running instance is gone and then report TookOver; the arguments
            // are not delivered to the instance that is ending.
            handover = second.handOver({u"/music/a.flac"_s});
            QLocalSocket probe;
            probe.connectToServer(socketPath());
            // A fresh connection succeeding shows that the instance which took over now listens on
            // the same path.
            answersLaterLaunches = probe.waitForConnected(5000);
            done = true;
        });
        if (stillListening) {
            // Only an instance still listening receives the connection and so consults the
            // quitting callback.
            ASSERT_TRUE(pumpUntil([&] { return asked; }));
        }
        pumpEvents();
        EXPECT_FALSE(done.load()) << "the launch must wait for the running instance to end";
        // Destroying the running instance is the only change before the launch finishes, so it is
        // what lets the waiting launch go on.
        running.reset();
        ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
        later.join();
        EXPECT_EQ(handover, TQKitSingleInstance::Handover::TookOver);
        EXPECT_TRUE(answersLaterLaunches.load());
        EXPECT_TRUE(received.isEmpty());
    }
}

TEST_F(TQKitSingleInstanceTest, LockOfADeadInstanceIsTakenOver)
{
    // The child takes the lock and exits without unlocking, leaving a lock file whose owning
    // process no longer exists; exit status 0 confirms it got the lock.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* lock = new QLockFile(socketPath() + u".lock"_s); // never released: the process dies
        ::_exit(lock->tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // With that lock left behind, becoming the running instance must still succeed.
    TQKitSingleInstance instance(socketPath());
    EXPECT_TRUE(instance.becomeRunningInstance());
}

TEST(TQKitOpenRequestTest, ArgumentsBecomeOpenRequests)
{
    // Relative arguments resolve against this folder and are cleaned, so "../Downloads/./a b.wav"
    // climbs from /home/user/Music to /home/user/Downloads; a file URL becomes its decoded path, a
    // web URL stays as given, and "live: take 2.mp3" is read as a file name, not a scheme.
    const QDir workingDir(u"/home/user/Music"_s);
    const struct {
        QString argument;
        QString expected;
    } cases[] = {
        {u"song.mp3"_s, u"/home/user/Music/song.mp3"_s},
        {u"../Downloads/./a b.wav"_s, u"/home/user/Downloads/a b.wav"_s},
        {u"/abs/track.flac"_s, u"/abs/track.flac"_s},
        {u"file:///abs/with%20space.m4a"_s, u"/abs/with space.m4a"_s},
        {u"https://example.org/podcast.mp3"_s, u"https://example.org/podcast.mp3"_s},
        {u"live: take 2.mp3"_s, u"/home/user/Music/live: take 2.mp3"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQKitSourceTexts(TQKitOpenRequestFromArguments({c.argument}, workingDir)), QStringList{c.expected})
            << c.argument.toStdString();
    // An empty argument yields no request at all.
    EXPECT_TRUE(TQKitOpenRequestFromArguments({QString()}, workingDir).isEmpty());
    // The first "--" is dropped and every argument after it, the second "--" included, is a file
    // name resolved against the working folder.
    EXPECT_EQ(TQKitSourceTexts(TQKitOpenRequestFromArguments({u"--"_s, u"-reverse"_s, u"--"_s, u"-platform"_s}, workingDir)),
              (QStringList{u"/home/user/Music/-reverse"_s, u"/home/user/Music/--"_s, u"/home/user/Music/-platform"_s}));
}

// A name that is not UTF-8, given as a path or as a file address, reaches the file system with its
// bytes; the request a later launch forwards goes through the same reading again unchanged.
TEST(TQKitOpenRequestTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    const QByteArray latin1 = "caf\xe9 latin1.wav";
    const QByteArray workingFolder = "/home/user/Music";
    const struct {
        QByteArray argument;
        QByteArray bytes;
    } cases[] = {
        {"/m/" + latin1, "/m/" + latin1},
        {latin1, workingFolder + "/" + latin1},
        {"file:///m/caf%E9%20latin1.wav", "/m/" + latin1},
        {"file:///m/caf%C3%A9.wav", "/m/caf\xc3\xa9.wav"},
        {"/m/caf\xc3\xa9.wav", "/m/caf\xc3\xa9.wav"},
    };
    for (const auto& c : cases) {
        // Each raw argument is first turned into text, then into a request, and TQKitPathBytes
        // must give back the expected file-system bytes whether the argument was relative,
        // absolute or a percent-encoded URL.
        const QStringList requests = TQKitSourceTexts(
            TQKitOpenRequestFromArguments({TQKitArgumentText(c.argument, workingFolder)}, QDir(QString::fromUtf8(workingFolder))));
        ASSERT_EQ(requests.size(), 1) << c.argument.toStdString();
        EXPECT_EQ(TQKitPathBytes(requests.first()), c.bytes) << requests.first().toStdString();
        // Reading the same requests from another working folder changes nothing, so a forwarded
        // request is already absolute and reading it again is idempotent.
        EXPECT_EQ(TQKitSourceTexts(TQKitOpenRequestFromArguments(requests, QDir(u"/elsewhere"_s))), requests);
    }
    // Only a name QString cannot carry becomes an address.
    EXPECT_EQ(TQKitArgumentText("/m/caf\xc3\xa9.wav", workingFolder), u"/m/caf\u00e9.wav"_s);
    // The Latin-1 byte and the space are percent-encoded into a file URL, while the valid UTF-8
    // name above stays plain text.
    EXPECT_EQ(TQKitArgumentText("/m/" + latin1, workingFolder), u"file:///m/caf%E9%20latin1.wav"_s);
}

// The URL handed to the desktop and the text read back from a URL name the same bytes.
TEST(TQKitOpenRequestTest, FileUrlsCarryTheBytesOfTheirNames)
{
    // One Latin-1 name and one UTF-8 name with a '#', a character that must be escaped in a URL.
    for (const QByteArray& path : {QByteArray("/m/caf\xe9 latin1.wav"), QByteArray("/m/caf\xc3\xa9 #1.wav")}) {
        const QUrl url = TQKitFileUrl(TQKitPathText(path));
        // The encoded URL must equal the path percent-encoded with '/' exempt, so the space and
        // '#' show as %20 and %23.
        EXPECT_EQ(url.toEncoded(), "file://" + path.toPercentEncoding("/"));
        EXPECT_EQ(TQKitPathBytes(TQKitUrlText(url)), path);
    }
    EXPECT_EQ(TQKitUrlText(QUrl(u"file:///m/caf%C3%A9.wav"_s)), u"/m/caf\u00e9.wav"_s);
}

} // namespace
