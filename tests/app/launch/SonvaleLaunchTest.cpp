// Whole-application runs: the built `sonvale` started as real processes, offscreen, in a temporary
// home and runtime folder.

#include "platform/tqkit/TQKitMusicLibrary.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettingsStore.h"
#include "tests/app/support/ProgressWindowTestSupport.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/StoredFileIntruders.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestLocales.h"
#include "tests/telemetry/LoopbackServer.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <locale.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <filesystem>
#include <fstream>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using sonvale::test::pumpUntil;

namespace {

// Listeners on 127.0.0.1 that count the connections made to them: one on a free port that serves
// as every scheme's proxy, and the default HTTP and HTTPS ports where the test may bind them.
class LoopbackListeners {
public:
    LoopbackListeners()
    {
        for (const quint16 port : {quint16(0), quint16(80), quint16(443)}) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, port))
                continue;
            QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [this, raw = server.get()] {
                while (QTcpSocket* socket = raw->nextPendingConnection()) {
                    ++connections_;
                    socket->close();
                }
            });
            servers_.push_back(std::move(server));
        }
    }

    bool proxying() const { return !servers_.empty() && servers_.front()->serverPort() != 80; }
    QString proxyUrl() const { return u"http://127.0.0.1:%1"_s.arg(servers_.front()->serverPort()); }
    int connections() const { return connections_; }

private:
    std::vector<std::unique_ptr<QTcpServer>> servers_;
    int connections_ = 0;
};

// The number of logs in the log store at `file`; nothing while it cannot be read.
std::optional<int64_t> storedLogCount(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    std::optional<int64_t> count;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM logs", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Moves what the write-ahead log of the SQLite file at `file` holds into the file itself; closed
// last, the connection removes the log and its index: nothing is left beside the file.
void checkpoint(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

class SonvaleLaunchTest : public ::testing::Test {
protected:
    SonvaleLaunchTest()
    {
        const QString root = QString::fromStdString(folder_.path().string());
        QDir(root).mkpath(u"home"_s);
        QDir(root).mkpath(u"run"_s);
        QDir(root).mkpath(u"first"_s);
        QDir(root).mkpath(u"second"_s);
        QDir(root).mkpath(u"home/.config/Sonvale"_s);
        ::chmod((folder_.path() / "run").c_str(), 0700);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(u"HOME"_s, root + u"/home"_s);
        for (const QString& name : {u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s})
            environment_.remove(name);
        environment_.insert(u"XDG_RUNTIME_DIR"_s, root + u"/run"_s);
        environment_.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // The sources each instance receives, which it keeps to itself unless asked.
        environment_.insert(u"QT_LOGGING_RULES"_s, u"sonvale.sources.info=true"_s);
        // Nobody is there to answer the offer to look up the generated files' missing artwork.
        TQKitSettingsStore(folder_.path() / "home/.config/Sonvale/settings.json")
            .setValue(TQKitSettingsStore::Kind::Text, "TQCSettingConfirmation",
                      "TQCProgressWindowShowLoadAlbumArtworksPrompt", std::to_string(std::time(nullptr)));
    }

    ~SonvaleLaunchTest() override
    {
        for (QProcess* process : {&first_, &second_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    void start(QProcess& process, const QString& workingFolder, const QStringList& arguments)
    {
        process.setProcessEnvironment(environment_);
        process.setWorkingDirectory(QString::fromStdString(folder_.path().string()) + u"/"_s + workingFolder);
        process.start(QString::fromStdString((sonvale::test::buildDir() / "bin/sonvale").string()), arguments);
        ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    }

    // Collects what `process` writes to stderr until `line` appears in it.
    bool waitForLine(QProcess& process, QString& collected, const QString& line)
    {
        return pumpUntil([&] {
            collected += QString::fromUtf8(process.readAllStandardError());
            return collected.contains(line) || process.state() == QProcess::NotRunning;
        }) && collected.contains(line);
    }

    // Sends the application's telemetry to `collector`, and has it say on stderr what boxes it shows.
    void reportTo(const sonvale::test::LoopbackServer& collector)
    {
        environment_.insert(u"SONVALE_TELEMETRY_URL"_s, QString::fromStdString(collector.baseUrl()));
        environment_.insert(u"SONVALE_TELEMETRY_SECRET"_s, u"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"_s);
        environment_.insert(u"QT_LOGGING_RULES"_s,
                            environment_.value(u"QT_LOGGING_RULES"_s) + u";sonvale.alerts.info=true"_s);
    }

    // Under AddressSanitizer, the faults a test causes are the crash engine's to report.
    void letFaultsReachTheCrashEngine()
    {
        if (sonvale::test::kUnderAddressSanitizer)
            environment_.insert(u"ASAN_OPTIONS"_s, environment_.value(u"ASAN_OPTIONS"_s) + u":"_s +
                                                       QString::fromLatin1(sonvale::test::kFaultsToTheCrashEngine));
    }

    // Where the crash engine writes its report, made by the first launch; empty before.
    std::filesystem::path crashReportsFolder() const
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path() / "home/.cache", ignored))
            if (entry.path().filename() == "queued_reports")
                return entry.path().parent_path();
        return {};
    }

    std::filesystem::path logStore() const
    {
        return folder_.path() / "home/.local/share/Sonvale/telemetry/Logs.sqlite";
    }

    // A launch whose collector is away keeps its start in the log store, where its kill leaves it
    // for the next launch.
    void storeTheStartOfALaunch()
    {
        const QProcessEnvironment environment = environment_;
        environment_.insert(u"SONVALE_TELEMETRY_URL"_s, u"http://127.0.0.1:9"_s);
        const int64_t before = storedLogCount(logStore()).value_or(0);
        start(first_, u"first"_s, {});
        environment_ = environment;
        ASSERT_TRUE(pumpUntil([&] { return storedLogCount(logStore()).value_or(0) > before; }));
        first_.kill();
        ASSERT_TRUE(first_.waitForFinished());
    }

    // Ends `process` once the log store is empty: every log the collector took is deleted, so that
    // the kill makes none go out again.
    void endOnceAllIsSent(QProcess& process)
    {
        EXPECT_TRUE(pumpUntil([&] { return storedLogCount(logStore()) == 0; }));
        process.kill();
        ASSERT_TRUE(process.waitForFinished());
    }

    // Sends every request of every scheme through `listeners`, and names no address of ours.
    void sendEverythingThrough(const LoopbackListeners& listeners)
    {
        for (const QString& name : environment_.keys())
            if (name.startsWith(u"SONVALE_"_s) && name.endsWith(u"_URL"_s))
                environment_.remove(name);
        for (const QString& name : {u"http_proxy"_s, u"https_proxy"_s, u"all_proxy"_s})
            for (const QString& spelling : {name, name.toUpper()})
                environment_.insert(spelling, listeners.proxyUrl());
        environment_.remove(u"no_proxy"_s);
        environment_.remove(u"NO_PROXY"_s);
    }

    static size_t countOf(const std::vector<nlohmann::json>& logs, const std::string& type)
    {
        return std::ranges::count_if(logs, [&](const auto& log) { return log.at("type") == type; });
    }

    // How many launches have announced themselves. A log whose delivery a killed launch could not
    // see through is sent again by the next one, so the same start may arrive twice.
    static size_t launchesSeen(const std::vector<nlohmann::json>& logs)
    {
        std::set<std::string> starts;
        for (const auto& log : logs)
            if (log.at("type") == "startService")
                starts.insert(log.at("timestamp").get<std::string>());
        return starts.size();
    }

    // The starts of `launches` launches arrived at `collector`, each once.
    static void expectEachStartOnce(const sonvale::test::LoopbackServer& collector, size_t launches)
    {
        std::map<std::string, size_t> arrivals;
        for (const auto& log : sonvale::test::logsSentTo(collector))
            if (log.at("type") == "startService")
                ++arrivals[log.at("timestamp").get<std::string>()];
        EXPECT_EQ(arrivals.size(), launches);
        for (const auto& [timestamp, count] : arrivals)
            EXPECT_EQ(count, 1u) << "the start of " << timestamp;
    }

    // Waits until the collector's logs satisfy `done` (false after a generous safety limit).
    static bool waitForLogs(const sonvale::test::LoopbackServer& collector,
                            const std::function<bool(const std::vector<nlohmann::json>&)>& done)
    {
        for (size_t seen = collector.requestCount(); !done(sonvale::test::logsSentTo(collector));)
            if (!collector.waitForRequests(++seen))
                return false;
        return true;
    }

    // The most memory `process` has held so far (VmHWM), in kB.
    static bool mapsFfmpegLibraries(const QProcess& process)
    {
        std::ifstream maps("/proc/" + std::to_string(process.processId()) + "/maps");
        const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
        return text.find("libavformat") != std::string::npos || text.find("libavcodec") != std::string::npos;
    }

    static long peakMemoryKb(const QProcess& process)
    {
        std::ifstream status("/proc/" + std::to_string(process.processId()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmHWM:"))
                return std::stol(line.substr(6));
        return -1;
    }

    sonvale::test::TempDir folder_;
    QProcessEnvironment environment_;
    QProcess first_;
    QProcess second_;
};

TEST_F(SonvaleLaunchTest, TwoLaunchesEndInOneProcessReceivingBothSets)
{
    const QString root = QString::fromStdString(folder_.path().string());
    QString firstLog;
    start(first_, u"first"_s, {u"one.flac"_s, u"https://example.org/two.mp3"_s});
    ASSERT_TRUE(waitForLine(first_, firstLog,
                            u"sources received: "_s + root + u"/first/one.flac | https://example.org/two.mp3"_s))
        << firstLog.toStdString();

    start(second_, u"second"_s, {u"three.wav"_s, u"file://"_s + root + u"/second/four%20five.aiff"_s});
    ASSERT_TRUE(second_.waitForFinished(60000));
    EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second_.exitCode(), 0) << second_.readAllStandardError().toStdString();

    ASSERT_TRUE(waitForLine(first_, firstLog,
                            u"sources received: "_s + root + u"/second/three.wav | "_s + root +
                                u"/second/four five.aiff"_s))
        << firstLog.toStdString();
    EXPECT_EQ(first_.state(), QProcess::Running);
}

// Qt's own options, and their values, are Qt's, also in a launch that hands its sources to the
// running instance; after "--" a name like an option is a source.
TEST_F(SonvaleLaunchTest, QtsOwnOptionsAreNoSources)
{
    const QString root = QString::fromStdString(folder_.path().string());
    std::ofstream(folder_.path() / "first" / "look.qss") << "QWidget { color: black; }\n";
    QString firstLog;
    start(first_, u"first"_s,
          {u"-stylesheet"_s, u"look.qss"_s, u"-reverse"_s, u"one.flac"_s, u"--"_s, u"-style"_s, u"--"_s});
    ASSERT_TRUE(waitForLine(first_, firstLog,
                            u"sources received: "_s + root + u"/first/one.flac | "_s + root + u"/first/-style | "_s +
                                root + u"/first/--\n"_s))
        << firstLog.toStdString();

    start(second_, u"second"_s, {u"-style"_s, u"fusion"_s, u"-session"_s, u"earlier"_s, u"three.wav"_s});
    ASSERT_TRUE(second_.waitForFinished(60000));
    EXPECT_EQ(second_.exitCode(), 0) << second_.readAllStandardError().toStdString();
    ASSERT_TRUE(waitForLine(first_, firstLog, u"sources received: "_s + root + u"/second/three.wav\n"_s))
        << firstLog.toStdString();
}

// --help and --version are answered as every program answers them, without a window or taking the
// place of a running instance; after "--" they are names like any other.
TEST_F(SonvaleLaunchTest, HelpAndVersionArePrintedAndTheProcessEnds)
{
    const struct {
        QStringList arguments;
        QString printed;
    } cases[] = {
        {{u"--help"_s}, u"Usage: sonvale [FILE | FOLDER | URL]...\n"_s},
        {{u"-h"_s, u"song.wav"_s}, u"Usage: sonvale [FILE | FOLDER | URL]...\n"_s},
        {{u"--version"_s}, u"Sonvale 1.0.21\n"_s},
    };
    for (const auto& c : cases) {
        QProcess process;
        start(process, u"first"_s, c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).startsWith(c.printed));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString((folder_.path() / "run").string()) +
                                   u"/sonvale-%1.socket"_s.arg(::getuid())));
}

TEST_F(SonvaleLaunchTest, ALaunchAfterACrashedOneRunsOnItsOwn)
{
    QString log;
    start(first_, u"first"_s, {});
    ASSERT_TRUE(pumpUntil([&] { return QDir(QString::fromStdString((folder_.path() / "run").string()))
                                           .exists(u"sonvale-%1.socket"_s.arg(::getuid())); }));
    first_.kill(); // leaves its lock and socket behind
    ASSERT_TRUE(first_.waitForFinished());

    start(second_, u"second"_s, {u"six.mp3"_s});
    ASSERT_TRUE(waitForLine(second_, log, u"sources received: "_s)) << log.toStdString();
    EXPECT_EQ(second_.state(), QProcess::Running);
}

TEST_F(SonvaleLaunchTest, AWavGivenAtLaunchIsConvertedIntoTheDefaultFolder)
{
    const QString root = QString::fromStdString(folder_.path().string());
    sonvale::test::writeWav(folder_.path() / "first" / "Launch Tone.wav", 2.0);
    environment_.remove(u"QT_LOGGING_RULES"_s); // as launched from a terminal
    start(first_, u"first"_s, {u"Launch Tone.wav"_s});

    const QString result = root + u"/home/Music/Sonvale/Launch Tone.m4a"_s;
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(result).size() > 0 || first_.state() != QProcess::Running; }, 2min))
        << first_.readAllStandardError().toStdString();
    EXPECT_EQ(first_.state(), QProcess::Running);
    const QString said = QString::fromUtf8(first_.readAllStandardError());
    EXPECT_FALSE(said.contains(u"sources received"_s)) << "no chatter on the terminal: " << said.toStdString();
}

// A launch maps none of FFmpeg: the application loads it when it first probes a file, here a
// file of a folder whose name has no extension, which its bytes still show to be sound.
TEST_F(SonvaleLaunchTest, FfmpegIsLoadedOnlyWhenAFolderIsFirstProbed)
{
    start(first_, u"first"_s, {});
    ASSERT_TRUE(pumpUntil([&] { return QDir(QString::fromStdString((folder_.path() / "run").string()))
                                           .exists(u"sonvale-%1.socket"_s.arg(::getuid())); }));
    EXPECT_FALSE(mapsFfmpegLibraries(first_));

    std::filesystem::create_directories(folder_.path() / "second/ALBUM");
    sonvale::test::writeWav(folder_.path() / "second/ALBUM/Tone", 1.0);
    start(second_, u"second"_s, {u"ALBUM"_s});
    ASSERT_TRUE(second_.waitForFinished(60000));
    const QString result = QString::fromStdString(folder_.path().string()) + u"/home/Music/Sonvale/Tone.m4a"_s;
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(result).size() > 0 || first_.state() != QProcess::Running; }, 2min))
        << first_.readAllStandardError().toStdString();
    EXPECT_TRUE(mapsFfmpegLibraries(first_));
}

// With no file given, the conversion service host starts once the launch has settled, so that the
// first batch's items need not wait while it loads the conversion libraries; the application's own
// process still maps none of them.
TEST_F(SonvaleLaunchTest, TheServiceHostStartsAfterLaunchBeforeAnyFileIsGiven)
{
    start(first_, u"first"_s, {});
    const auto hosts = [this] { return sonvale::test::childrenNamed(pid_t(first_.processId()), "sonvale-convert"); };
    ASSERT_TRUE(pumpUntil([&] { return !hosts().empty() || first_.state() != QProcess::Running; }))
        << first_.readAllStandardError().toStdString();
    EXPECT_EQ(first_.state(), QProcess::Running);
    EXPECT_EQ(hosts().size(), 1u);
    EXPECT_FALSE(mapsFfmpegLibraries(first_));
}

// Under a Turkish locale the C library lowers "AIFF" to "aIff"; the application, which takes its
// locale from the environment, still knows a dropped folder's .AIFF and .AIF files for sound.
TEST_F(SonvaleLaunchTest, AFolderOfAiffFilesIsConvertedUnderATurkishLocale)
{
    const std::optional<std::filesystem::path> locales =
        sonvale::test::localeFolder("tr_TR.UTF-8", sonvale::test::buildDir() / "test-locales");
    ASSERT_TRUE(locales) << "localedef could not make tr_TR.UTF-8";
    if (!locales->empty()) {
        ::setenv("LOCPATH", locales->c_str(), 1);
        environment_.insert(u"LOCPATH"_s, QString::fromStdString(locales->string()));
    }
    locale_t turkish = newlocale(LC_CTYPE_MASK, "tr_TR.UTF-8", nullptr);
    ASSERT_NE(turkish, nullptr);
    EXPECT_EQ(tolower_l('I', turkish), 'I') << "a locale where the C library's case bends";
    freelocale(turkish);
    ::unsetenv("LOCPATH");
    for (const QString& name : {u"LC_ALL"_s, u"LC_CTYPE"_s, u"LANGUAGE"_s})
        environment_.remove(name);
    environment_.insert(u"LANG"_s, u"tr_TR.UTF-8"_s);

    const std::filesystem::path album = folder_.path() / "first/ALBUM";
    std::filesystem::create_directories(album);
    sonvale::test::writeWav(folder_.path() / "tone.wav", 1.0);
    for (const char* name : {"TRACK.AIFF", "INTRO.AIF"})
        ASSERT_TRUE(sonvale::test::runQuietly("ffmpeg -i '" + (folder_.path() / "tone.wav").string() + "' -f aiff '" +
                                              (album / name).string() + "'"));
    start(first_, u"first"_s, {u"ALBUM"_s});

    const std::filesystem::path results = folder_.path() / "home/Music/Sonvale";
    std::set<std::string> converted;
    const auto both = [&] {
        std::error_code ignored;
        converted.clear();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(results, ignored))
            if (entry.path().extension() == ".m4a" && entry.file_size(ignored) > 0)
                converted.insert(entry.path().filename().string());
        return converted.size() == 2 || first_.state() != QProcess::Running;
    };
    ASSERT_TRUE(pumpUntil(both, 2min)) << first_.readAllStandardError().toStdString();
    EXPECT_EQ(converted, (std::set<std::string>{"INTRO.m4a", "TRACK.m4a"}));
    EXPECT_EQ(first_.state(), QProcess::Running);
}

// A crash of the real application is captured, and its next launch both tells the user and sends
// the crash, once.
TEST_F(SonvaleLaunchTest, ACrashIsReportedOnceAtTheNextLaunchWithTheNotice)
{
    const sonvale::test::LoopbackServer collector;
    const auto launches = [](size_t count) {
        return [count](const std::vector<nlohmann::json>& logs) { return launchesSeen(logs) >= count; };
    };
    reportTo(collector);
    environment_.remove(u"SONVALE_SUPPORT_PAGE_URL"_s);
    letFaultsReachTheCrashEngine();
    start(first_, u"first"_s, {});
    ASSERT_TRUE(waitForLogs(collector, launches(1)));
    EXPECT_EQ(sonvale::test::logsSentTo(collector).front().at("services"), nlohmann::json::array({"Crashes"}));

    ::kill(static_cast<pid_t>(first_.processId()), SIGSEGV);
    ASSERT_TRUE(first_.waitForFinished());
    EXPECT_EQ(first_.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(first_.exitCode(), SIGSEGV);

    QString said;
    start(second_, u"second"_s, {});
    const QString notice =
        u"Sonvale: alert: Sonvale had a problem and crashed\n"
        "We are sorry that this crash occurred. Our goal is to prevent crashes like this from occurring in the "
        "future.\n\nA report of the crash goes to 127.0.0.1 now, as Sonvale starts: where in Sonvale it happened, the "
        "state of its threads and the libraries it had loaded, with Sonvale's version and a description of this "
        "computer (maker, model, system, language, time zone and screen size). Your user name is left out of the "
        "paths in it.\n\nThanks for your help in improving Sonvale.\n\n[Continue]"_s;
    // No support page to lead to: no details are asked for.
    EXPECT_TRUE(waitForLine(second_, said, notice)) << said.toStdString();
    // The crash goes out within the first seconds; the launch's own start, announced later, shows
    // that the crash's delivery has been seen through.
    ASSERT_TRUE(waitForLogs(collector, [](const auto& logs) { return countOf(logs, "appleError") >= 1; }));
    ASSERT_TRUE(waitForLogs(collector, launches(2)));
    const auto sent = sonvale::test::logsSentTo(collector);
    const auto crash = std::ranges::find_if(sent, [](const auto& log) { return log.at("type") == "appleError"; });
    EXPECT_EQ(crash->at("osExceptionType"), "SIGSEGV");
    EXPECT_EQ(crash->at("processName"), "sonvale");
    // Nothing went wrong on the way: nothing says it did.
    said += QString::fromUtf8(second_.readAllStandardError());
    for (const QString& line : said.split(u'\n'))
        EXPECT_FALSE(line.contains(u"ERROR"_s)) << line.toStdString();
    second_.kill();
    ASSERT_TRUE(second_.waitForFinished());

    // The launch after that one has nothing to tell and nothing more to send.
    QString thirdSaid;
    start(first_, u"first"_s, {});
    ASSERT_TRUE(waitForLogs(collector, launches(3)));
    pumpUntil([&] {
        thirdSaid += QString::fromUtf8(first_.readAllStandardError());
        return false;
    }, 3s);
    EXPECT_FALSE(thirdSaid.contains(u"alert:"_s)) << thirdSaid.toStdString();
    EXPECT_EQ(countOf(sonvale::test::logsSentTo(collector), "appleError"), 1u);
}

// An abort sent from outside while the crash report is written (the process is stopped once the
// unfinished report shows, and the abort sent then) waits for the report: it is complete, nothing
// unfinished is left, and the next launch sends it once.
TEST_F(SonvaleLaunchTest, ASecondSignalWhileTheCrashIsWrittenLosesNoReport)
{
    namespace fs = std::filesystem;
    const sonvale::test::LoopbackServer collector;
    reportTo(collector);
    letFaultsReachTheCrashEngine();
    start(first_, u"first"_s, {});
    ASSERT_TRUE(waitForLogs(collector, [](const auto& logs) { return launchesSeen(logs) >= 1; }));
    const fs::path reports = crashReportsFolder();
    ASSERT_FALSE(reports.empty());
    const pid_t crashed = static_cast<pid_t>(first_.processId());
    const fs::path report = reports / "live_report.tqcrash";
    const fs::path unfinished = report.string() + "." + std::to_string(crashed) + ".tmp";

    ::kill(crashed, SIGSEGV);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(unfinished) && !fs::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(200us);
    ::kill(crashed, SIGSTOP);
    const bool caughtWriting = fs::exists(unfinished) && !fs::exists(report);
    ::kill(crashed, SIGABRT);
    ::kill(crashed, SIGCONT);
    ASSERT_TRUE(first_.waitForFinished());
    EXPECT_EQ(first_.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(fs::exists(report));
    for (const auto& entry : fs::directory_iterator(reports))
        EXPECT_NE(entry.path().extension(), ".tmp") << "a report left halfway: " << entry.path();

    start(second_, u"second"_s, {});
    ASSERT_TRUE(waitForLogs(collector, [](const auto& logs) {
        return countOf(logs, "appleError") >= 1 && launchesSeen(logs) >= 2;
    }));
    const auto sent = sonvale::test::logsSentTo(collector);
    ASSERT_EQ(countOf(sent, "appleError"), 1u);
    const auto crash = std::ranges::find_if(sent, [](const auto& log) { return log.at("type") == "appleError"; });
    EXPECT_EQ(crash->at("osExceptionType"), "SIGSEGV");
    if (!caughtWriting)
        GTEST_SKIP() << "the abort came after the report was written: the writer was never caught at work";
}

// What a failing disk or another program leaves in the place of a stored file neither stops nor
// holds a launch: the application comes up on its defaults, takes the files of a later launch,
// reads nothing it never writes, and moves the file aside with one line that says why, so that
// the next launch does not meet it again. The player's library is the player's: it stays, and is
// not read before a window asks for it.
TEST_F(SonvaleLaunchTest, AnUnusableStoredFileNeitherStopsNorHoldsALaunch)
{
    namespace fs = std::filesystem;
    const fs::path home = folder_.path() / "home";
    const QString root = QString::fromStdString(folder_.path().string());
    environment_.insert(u"SONVALE_UPDATE_URL"_s, QString()); // the parameters come from their file alone
    // How much memory an ordinary launch takes here; it also makes the crash engine's folder.
    QString said;
    start(first_, u"first"_s, {u"one.mp3"_s});
    ASSERT_TRUE(waitForLine(first_, said, u"sources received: "_s)) << said.toStdString();
    const long ordinaryPeakKb = peakMemoryKb(first_);
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished());
    const fs::path reports = crashReportsFolder();
    ASSERT_FALSE(reports.empty());
    const fs::path telemetry = home / ".local/share/Sonvale/telemetry";
    const auto pipe = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
    const auto folder = [](const fs::path& p) { fs::create_directories(p / "inside"); };
    const auto sparse = [](uintmax_t size) {
        return [size](const fs::path& p) {
            std::ofstream{p};
            fs::resize_file(p, size); // sparse: costs no disk
        };
    };

    constexpr size_t kDepth = 1'000'000; // 2 MB: within what the settings file may hold
    struct Case {
        std::string name;
        fs::path file;
        std::function<void(const fs::path&)> plant;
        const char* movedAsideAs; // the start of the name it is moved aside to; null: it stays
        std::string why;          // words of the one line that names the file; empty: not looked for
    };
    std::vector<Case> cases = {
        {"settings nested 1,000,000 deep", home / ".config/Sonvale/settings.json",
         [](const fs::path& p) { std::ofstream(p) << std::string(kDepth, '[') << std::string(kDepth, ']'); },
         "settings.json.damaged-", "it is not a settings file"},
        {"a folder as pending crash report", reports / "live_report.tqcrash",
         [](const fs::path& p) { fs::create_directory(p); }, "live_report.tqcrash.damaged-", ""},
        {"a pipe as pending crash report", reports / "live_report.tqcrash",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "live_report.tqcrash.damaged-", ""},
        {"/dev/zero as pending crash report", reports / "live_report.tqcrash",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "live_report.tqcrash.damaged-", ""},
        {"2 GB pending crash report", reports / "live_report.tqcrash",
         [](const fs::path& p) {
             std::ofstream{p};
             fs::resize_file(p, 2ull << 30); // sparse: costs no disk
         },
         "live_report.tqcrash.damaged-", ""},
        {"a pending crash report larger than any report", reports / "live_report.tqcrash", sparse(300 << 10),
         "live_report.tqcrash.damaged-", ""},
        {"a folder as log store", telemetry / "Logs.sqlite", folder, "Logs.sqlite.damaged-", ""},
        {"a pipe as log store", telemetry / "Logs.sqlite", pipe, "Logs.sqlite.damaged-", ""},
        {"a 1 GB log store", telemetry / "Logs.sqlite", sparse(1ull << 30), "Logs.sqlite.damaged-", ""},
        {"a folder as crash-log buffer slot", telemetry / "crasheslogbuffer/3.tmcrasheslogbuffer", folder,
         "3.tmcrasheslogbuffer.damaged-", ""},
        {"a pipe as crash-log buffer slot", telemetry / "crasheslogbuffer/3.tmcrasheslogbuffer", pipe,
         "3.tmcrasheslogbuffer.damaged-", ""},
        {"a 200 MB crash-log buffer slot", telemetry / "crasheslogbuffer/3.tmcrasheslogbuffer", sparse(200 << 20),
         "3.tmcrasheslogbuffer.damaged-", ""},
    };
    const struct {
        const char* name;
        fs::path file;
        size_t bound;
        const char* movedAsideAs;
    } places[] = {
        {"settings", home / ".config/Sonvale/settings.json", TQKitSettingsStore::kMaxFileBytes, "settings.json.damaged-"},
        {"parameters", home / ".local/share/Sonvale/params.json", TQKitRemoteParams::kMaxFileBytes,
         "params.json.damaged-"},
        {"the player's library", home / ".local/share/rhythmbox/rhythmdb.xml", kTQKitMusicLibraryMaxBytes, nullptr},
    };
    for (const auto& place : places) {
        fs::create_directories(place.file.parent_path());
        for (const auto& intruder : sonvale::test::storedFileIntruders(place.bound))
            cases.push_back({intruder.name + " as " + place.name, place.file, intruder.plant, place.movedAsideAs,
                             place.movedAsideAs ? intruder.why : ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(c.file); // the settings a launch wrote
        c.plant(c.file);
        const auto movedAside = [&] {
            for (const auto& entry : fs::directory_iterator(c.file.parent_path()))
                if (entry.path().filename().string().starts_with(c.movedAsideAs))
                    return true;
            return false;
        };
        said.clear();
        start(second_, u"second"_s, {u"two.mp3"_s});
        EXPECT_TRUE(waitForLine(second_, said, u"sources received: "_s + root + u"/second/two.mp3"_s))
            << said.toStdString();
        if (c.movedAsideAs)
            EXPECT_TRUE(pumpUntil(movedAside));
        else
            EXPECT_TRUE(fs::exists(fs::symlink_status(c.file)));
        if (!c.why.empty()) {
            EXPECT_TRUE(waitForLine(second_, said, QString::fromStdString(c.why))) << said.toStdString();
            EXPECT_EQ(said.count(QString::fromStdString(c.file.string()) + u"\""_s), 1) << said.toStdString();
        } else if (c.movedAsideAs) {
            // One line says why, naming where it went.
            EXPECT_TRUE(waitForLine(second_, said, QString::fromLatin1(c.movedAsideAs))) << said.toStdString();
            EXPECT_EQ(said.count(QString::fromLatin1(c.movedAsideAs)), 1) << said.toStdString();
        }

        // A later launch hands its files over and ends.
        start(first_, u"first"_s, {u"three.mp3"_s});
        EXPECT_TRUE(first_.waitForFinished(60000));
        EXPECT_EQ(first_.exitCode(), 0) << first_.readAllStandardError().toStdString();
        EXPECT_TRUE(waitForLine(second_, said, u"sources received: "_s + root + u"/first/three.mp3"_s))
            << said.toStdString();
        EXPECT_EQ(second_.state(), QProcess::Running);
        // Nothing of the file was read: a file of over 100 MB would show here.
        EXPECT_LT(peakMemoryKb(second_), ordinaryPeakKb + 64 * 1024) << "an ordinary launch: " << ordinaryPeakKb << " kB";
        second_.kill();
        ASSERT_TRUE(second_.waitForFinished());
        if (!c.movedAsideAs)
            fs::remove_all(c.file);
        for (const auto& entry : fs::directory_iterator(c.file.parent_path()))
            if (c.movedAsideAs && entry.path().filename().string().starts_with(c.movedAsideAs))
                fs::remove_all(entry.path());
    }
}

// Another program (a backup tool, a second look with the sqlite3 shell) holds the log store's lock
// while the application starts: the launch keeps its logs beside the store meanwhile,
// sets nothing aside, and the logs stored by the launch before are sent, not lost.
TEST_F(SonvaleLaunchTest, ALogStoreHeldByAnotherProgramAtLaunchLosesNoLog)
{
    namespace fs = std::filesystem;
    const fs::path store = logStore();
    storeTheStartOfALaunch();

    sonvale::test::HoldingProcess holder(store, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;");
    const sonvale::test::LoopbackServer collector;
    reportTo(collector);
    QString said;
    start(second_, u"second"_s, {});
    // Its own start goes out while the store is held.
    EXPECT_TRUE(waitForLogs(collector, [](const auto& logs) { return launchesSeen(logs) >= 1; }));
    EXPECT_TRUE(waitForLine(second_, said, u"is held by another program"_s)) << said.toStdString();
    holder.release();
    EXPECT_EQ(second_.state(), QProcess::Running);
    second_.kill();
    ASSERT_TRUE(second_.waitForFinished());
    for (const auto& entry : fs::directory_iterator(store.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos)
            << "set aside: " << entry.path();

    // Every launch's start arrives: the first one's too, kept in the store through the lock.
    start(first_, u"first"_s, {});
    EXPECT_TRUE(waitForLogs(collector, [](const auto& logs) { return launchesSeen(logs) >= 3; }));
}

// What another program or a failing disk leaves in the place of a file SQLite opens beside the log
// store, `suffix` a kind of thing that is no file (a pipe would hold the open forever), neither
// holds nor stops a launch: the window comes up, the log the launch before stored is sent once, the
// launch's own is kept and sent, and the launch after sends neither again.
class SonvaleLogStoreCompanionTest
    : public SonvaleLaunchTest,
      public ::testing::WithParamInterface<std::tuple<std::string, std::string>> {
protected:
    // Why no device can be made here (mknod needs the right to, which root has); empty if it can.
    std::string whyNoDevice() const
    {
        const std::filesystem::path probe = folder_.path() / "device-probe";
        if (::mknod(probe.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
            return std::strerror(errno);
        std::filesystem::remove(probe);
        return {};
    }

    static void plant(const std::string& kind, const std::filesystem::path& file)
    {
        if (kind == "pipe")
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else if (kind == "folder")
            std::filesystem::create_directories(file / "inside");
        else // the null device's own node
            ASSERT_EQ(::mknod(file.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0) << std::strerror(errno);
    }
};

TEST_P(SonvaleLogStoreCompanionTest, NeitherHoldsNorStopsALaunchAndLosesNoLog)
{
    const auto [suffix, kind] = GetParam();
    if (kind == "device")
        if (const std::string why = whyNoDevice(); !why.empty())
            GTEST_SKIP() << "no device can be made here: " << why;
    const std::filesystem::path companion = logStore().string() + suffix;
    storeTheStartOfALaunch();
    checkpoint(logStore());
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(companion)));
    plant(kind, companion);

    const sonvale::test::LoopbackServer collector;
    reportTo(collector);
    QString said;
    start(second_, u"second"_s, {u"two.mp3"_s});
    EXPECT_TRUE(waitForLine(second_, said,
                            u"sources received: "_s + QString::fromStdString((folder_.path() / "second/two.mp3").string())))
        << said.toStdString();
    ASSERT_TRUE(waitForLogs(collector, [](const auto& logs) { return launchesSeen(logs) >= 2; }));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(companion.string() + ".damaged-1")));
    endOnceAllIsSent(second_);

    start(first_, u"first"_s, {});
    ASSERT_TRUE(waitForLogs(collector, [](const auto& logs) { return launchesSeen(logs) >= 3; }));
    endOnceAllIsSent(first_);
    expectEachStartOnce(collector, 3);
}

INSTANTIATE_TEST_SUITE_P(Companions, SonvaleLogStoreCompanionTest,
                         ::testing::Combine(::testing::Values("-journal", "-wal", "-shm"),
                                            ::testing::Values("pipe", "folder", "device")),
                         [](const auto& info) {
                             return std::get<0>(info.param).substr(1) + "_" + std::get<1>(info.param);
                         });

// Another program takes the log store's lock while a batch is on its way, and the collector's answer
// finds the store held, so that the batch cannot be deleted: no log is sent twice, by this launch or
// the next, and none is lost.
TEST_F(SonvaleLaunchTest, ABatchOnItsWayWhenAnotherProgramTakesTheStoreIsSentOnce)
{
    storeTheStartOfALaunch();
    sonvale::test::LoopbackServer collector;
    reportTo(collector);
    collector.holdAnswers();
    QString said;
    start(second_, u"second"_s, {});
    ASSERT_TRUE(collector.waitForRequests(1));
    {
        sonvale::test::HoldingProcess holder(logStore(), "BEGIN EXCLUSIVE;");
        collector.releaseAnswers();
        const QRegularExpression deletionHeld(
            u"held by another program; log\\(s\\) by id with value\\(s\\) .* are not deleted for now"_s);
        EXPECT_TRUE(pumpUntil([&] {
            said += QString::fromUtf8(second_.readAllStandardError());
            return said.contains(deletionHeld);
        })) << said.toStdString();
    }
    EXPECT_EQ(second_.state(), QProcess::Running);
    // Killed before the batch's rows are deleted, the launch leaves them to the next.
    second_.kill();
    ASSERT_TRUE(second_.waitForFinished());

    start(first_, u"first"_s, {});
    ASSERT_TRUE(waitForLogs(collector, [](const auto& logs) { return launchesSeen(logs) >= 3; }));
    endOnceAllIsSent(first_);
    expectEachStartOnce(collector, 3);
}

// Two instances on one data folder, as two sessions of one user with runtime folders of their own
// start them: one sends, the other keeps its logs in the store for it, and every log arrives once,
// by then or at the launch after. The collector is slow to answer the first batch: the other
// instance has time to take the same logs meanwhile, and must not.
TEST_F(SonvaleLaunchTest, TwoInstancesOnOneDataFolderSendEachLogOnce)
{
    storeTheStartOfALaunch();
    sonvale::test::LoopbackServer collector;
    reportTo(collector);
    collector.holdAnswers();
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    start(first_, u"first"_s, {});
    const QString otherSession = QString::fromStdString((folder_.path() / "other-run").string());
    QDir().mkpath(otherSession);
    ::chmod(otherSession.toLocal8Bit().constData(), 0700);
    const QString sessionRun = environment_.value(u"XDG_RUNTIME_DIR"_s);
    environment_.insert(u"XDG_RUNTIME_DIR"_s, otherSession);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    start(second_, u"second"_s, {});
    environment_.insert(u"XDG_RUNTIME_DIR"_s, sessionRun);
    // Both run: the second did not hand itself over to the first.
    ASSERT_TRUE(pumpUntil([&] { return QDir(otherSession).exists(u"sonvale-%1.socket"_s.arg(::getuid())); }));
    EXPECT_EQ(first_.state(), QProcess::Running);
    EXPECT_EQ(second_.state(), QProcess::Running);
    ASSERT_TRUE(collector.waitForRequests(1));
    // Twice the time a launch took to send, for the other to send too if it would.
    const qint64 toSend = std::min(sinceFirst.elapsed(), sinceSecond.elapsed());
    pumpUntil([&] { return collector.requestCount() > 1 || sinceSecond.elapsed() > 2 * toSend; }, 2min);
    collector.releaseAnswers();

    // Whatever either took from the store is deleted before they end.
    ASSERT_TRUE(waitForLogs(collector, [](const auto& logs) { return launchesSeen(logs) >= 2; }));
    EXPECT_TRUE(pumpUntil([&] {
        return launchesSeen(sonvale::test::logsSentTo(collector)) + storedLogCount(logStore()).value_or(-1) == 3;
    }));
    for (QProcess* process : {&first_, &second_}) {
        process->kill();
        ASSERT_TRUE(process->waitForFinished());
    }

    start(first_, u"first"_s, {});
    ASSERT_TRUE(waitForLogs(collector, [](const auto& logs) { return launchesSeen(logs) >= 4; }));
    endOnceAllIsSent(first_);
    expectEachStartOnce(collector, 4);
}

// Built with no service addresses, the application converts, crashes and starts again without a
// single connection and without a word about sending on the terminal: its logs and crash stay on
// disk.
TEST_F(SonvaleLaunchTest, BuiltWithNoAddressesItConnectsNowhereAndKeepsItsLogs)
{
#ifdef SONVALE_BUILT_WITH_ADDRESSES
    GTEST_SKIP() << "this build names service addresses";
#endif
    const LoopbackListeners listeners;
    ASSERT_TRUE(listeners.proxying());
    sendEverythingThrough(listeners);
    environment_.remove(u"QT_LOGGING_RULES"_s); // as launched from a terminal
    const QString root = QString::fromStdString(folder_.path().string());
    sonvale::test::writeWav(folder_.path() / "first" / "Quiet Tone.wav", 1.0);

    start(first_, u"first"_s, {u"Quiet Tone.wav"_s});
    const QString result = root + u"/home/Music/Sonvale/Quiet Tone.m4a"_s;
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(result).size() > 0 || first_.state() != QProcess::Running; }, 2min));
    pumpUntil([] { return false; }, 4s); // the usage and telemetry senders' first rounds
    ::kill(static_cast<pid_t>(first_.processId()), SIGSEGV);
    ASSERT_TRUE(first_.waitForFinished());
    QString said = QString::fromUtf8(first_.readAllStandardError());

    start(second_, u"second"_s, {});
    pumpUntil([] { return false; }, 6s); // past the crash sender's first attempt
    said += QString::fromUtf8(second_.readAllStandardError());

    EXPECT_EQ(listeners.connections(), 0);
    for (const QString& line : said.split(u'\n'))
        for (const QString& word : {u"retry"_s, u"retries"_s, u"http"_s, u"connect"_s, u"send"_s, u"network"_s})
            EXPECT_FALSE(line.contains(word, Qt::CaseInsensitive)) << line.toStdString();
    const QString telemetry = root + u"/home/.local/share/Sonvale/telemetry"_s;
    EXPECT_FALSE(QDir(telemetry).isEmpty()) << "the logs are kept: " << telemetry.toStdString();
}

} // namespace
