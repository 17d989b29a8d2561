// A log store that cannot be used as it is (a file this process may not write, damaged pages, a
// lock held by another program) loses no log and sends none twice: counted at a loopback
// collector over two runs of the client.

#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMChannelUnitConfiguration.h"
#include "telemetry/TQTMChannelUnitDefault.h"
#include "telemetry/TQTMDependencyConfiguration.h"
#include "telemetry/TQTMLogDBStorage.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMStartServiceLog.h"
#include "telemetry/TQTMTelemetry.h"
#include "telemetry/TQTMUtility.h"

#include "tests/telemetry/DurabilityChild.h"
#include "tests/telemetry/RecordingChannelDelegate.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>

using namespace sonvale;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSecret = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";

std::filesystem::path storeFile()
{
    return test::logStoreFile();
}

// What a file holds; nothing when it is missing.
std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Garbage over the priority index's root page, as a failing disk leaves it: the table's own pages
// stay readable.
void damageIndexPage()
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                       "sqlite_master WHERE name='ix_logs_priority'",
                       -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const int64_t page = sqlite3_column_int64(statement, 0);
    const int64_t pageSize = sqlite3_column_int64(statement, 1);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    ASSERT_FALSE(std::filesystem::exists(storeFile().string() + "-wal"));

    std::fstream file(storeFile(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * pageSize);
    const std::string garbage(static_cast<size_t>(pageSize), '\xab');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// Another program holds the file's write lock for a while, or until release().
class LockedStore final {
public:
    explicit LockedStore(bool forAWhile = true)
    {
        EXPECT_EQ(sqlite3_open(storeFile().c_str(), &db_), SQLITE_OK);
        sqlite3_busy_timeout(db_, 5000); // the client may be writing at this moment
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        if (forAWhile)
            releaser_ = std::thread([this] {
                std::this_thread::sleep_for(1500ms);
                release();
            });
    }
    ~LockedStore()
    {
        if (releaser_.joinable())
            releaser_.join();
        release();
        sqlite3_close(db_);
    }
    void release() { sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
    std::thread releaser_;
};

// The rows in the file, as another program reads them.
int64_t rowsInFile()
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(storeFile().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM logs", -1, &statement, nullptr);
    const int64_t rows = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Held through the start, longer than the store waits for a lock, and let go once the start is
// over (the store then keeps its logs in memory).
std::weak_ptr<LockedStore> gHeldThroughTheStart;

struct HostileStore {
    const char* name;
    // Harms the store between the two runs; what it returns lives through the second run's start.
    std::function<std::shared_ptr<void>(const std::filesystem::path& home)> beforeStart;
    // Harms it once the second run has started; lives while the logs are taken and sent.
    std::function<std::shared_ptr<void>()> afterStart;
};

const HostileStore kHostileStores[] = {
    {"read-only file",
     [](const std::filesystem::path& home) { return std::make_shared<test::ReadOnlyStore>(home); },
     [] { return nullptr; }},
    {"damaged index page",
     [](const std::filesystem::path&) {
         damageIndexPage();
         return nullptr;
     },
     [] { return nullptr; }},
    {"locked by another program", [](const std::filesystem::path&) { return nullptr; },
     [] { return std::make_shared<LockedStore>(); }},
    {"locked through the start, past the wait",
     [](const std::filesystem::path&) {
         auto held = std::make_shared<LockedStore>(false);
         gHeldThroughTheStart = held;
         return held;
     },
     [] {
         TQTMTelemetry::sharedInstance().channelGroup()->logsDispatchQueue()->sync([] {});
         if (const auto held = gHeldThroughTheStart.lock())
             held->release();
         return nullptr;
     }},
};

// What may stand at the name of a file of the store and is no regular file.
struct Plant {
    const char* name;
    void (*plant)(const std::filesystem::path&);
};
const Plant kNoFilesOfOurs[] = {
    {"pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directories(p / "inside"); }},
    {"device",
     [](const std::filesystem::path& p) {
         // The null device's own numbers where a device may be made (as root), else a link to it.
         if (::mknod(p.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
             std::filesystem::create_symlink("/dev/null", p);
     }},
    {"link", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/null", p); }},
};

size_t linesBeginningWith(const std::vector<std::string>& lines, const std::string& beginning)
{
    return static_cast<size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(beginning); }));
}

void expectEachOnce(const std::map<std::string, int>& counts, size_t expected)
{
    EXPECT_EQ(counts.size(), expected);
    for (const auto& [marker, count] : counts)
        EXPECT_EQ(count, 1) << marker;
}

class TQTMLogStoreHealingTest : public test::LoopbackTelemetryTest {
protected:
    void start()
    {
        TQTMTelemetry::start(kSecret, TQTMServiceList{});
        recorder = std::make_shared<test::RecordingChannelDelegate>();
        TQTMTelemetry::sharedInstance().channelGroup()->addDelegate(recorder);
    }
    void enqueue(const std::string& prefix, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto log = std::make_shared<TQTMStartServiceLog>();
            log->setServices(std::vector<std::string>{prefix + std::to_string(i)});
            TQTMTelemetry::sharedInstance().channelUnit()->enqueueItemFlags(log, 1);
        }
    }
    void drain()
    {
        TQTMTelemetry::sharedInstance().channelGroup()->logsDispatchQueue()->sync([] {});
    }
    // Nothing is sent: the logs stay stored, as in a run whose collector is away.
    void holdBack() { TQTMTelemetry::sharedInstance().channelGroup()->pauseWithIdentifyingObject(this); }
    // A run whose collector is away: its logs stay stored for the next launch.
    void storeAndQuit(const std::string& prefix, int count)
    {
        start();
        holdBack();
        enqueue(prefix, count);
        drain();
        quit();
    }
    // How often each log arrived at the collector.
    std::map<std::string, int> arrivals() const
    {
        std::map<std::string, int> counts;
        for (const auto& log : sentLogs())
            if (log.contains("services"))
                ++counts[log.at("services").at(0).get<std::string>()];
        return counts;
    }

    void letGo() { TQTMTelemetry::sharedInstance().channelGroup()->resumeWithIdentifyingObject(this); }
    // Logs of this run whose marker begins with `prefix`, by how often each arrived.
    std::map<std::string, int> arrivalsOf(const std::string& prefix) const
    {
        std::map<std::string, int> counts = arrivals();
        std::erase_if(counts, [&](const auto& entry) { return entry.first.rfind(prefix, 0) != 0; });
        return counts;
    }
    // The same, and the next launch starts.
    void storeForTheNextLaunch(const std::string& prefix, int count)
    {
        storeAndQuit(prefix, count);
        launch();
        start();
    }
    // A launch that makes `count` logs and lets the client send until `outcomes` logs have had
    // their answer, then quits.
    void launchAndSend(const std::string& prefix, int count, size_t outcomes)
    {
        launch();
        start();
        sendAndQuit(prefix, count, outcomes);
    }
    // Makes `count` logs in the running launch, lets the client send until `outcomes` logs have
    // had their answer, then quits.
    void sendAndQuit(const std::string& prefix, int count, size_t outcomes)
    {
        enqueue(prefix, count);
        drain();
        clock.advance(6s);
        EXPECT_TRUE(recorder->waitForOutcomes(outcomes));
        runAWhile();
        quit();
    }
    // A launch whose telemetry folder is a small file system of its own, with `stored` logs held
    // back in it; nothing where no file system can be mounted.
    std::unique_ptr<test::SmallFileSystem> launchOnASmallDisk(int stored)
    {
        quit();
        std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
        // Room for the store, its reserved files and a little more.
        auto disk = std::make_unique<test::SmallFileSystem>(4 << 20);
        if (!disk->mounted())
            return nullptr;
        launch();
        start();
        holdBack();
        enqueue("stored-", stored);
        drain();
        return disk;
    }
    // Time for a storm of resends to show.
    void runAWhile()
    {
        for (int i = 0; i < 3; ++i) {
            drain();
            clock.advance(30s);
        }
        drain();
    }

    // A second instance on the same folder: each makes 10 logs ("<prefix>first-", "<prefix>second-")
    // and lets the client send until 50 logs have had their answer.
    void sendFromASecondInstanceToo(const std::string& prefix)
    {
        auto other = TQTMChannelGroupDefault::create(TQTMDependencyConfiguration::httpClient(),
                                                     "0f0e0d0c-0b0a-0908-0706-050403020100", server.baseUrl(),
                                                     [] { return true; }, clock);
        other->setAppSecret(kSecret);
        other->addDelegate(recorder); // whichever instance sends
        const auto otherUnit = other->addChannelUnitWithConfiguration(
            TQTMChannelUnitConfiguration::defaultConfigurationWithGroupId(kTQTMCoreLogTag));
        enqueue(prefix + "first-", 10);
        for (int i = 0; i < 10; ++i) {
            auto log = std::make_shared<TQTMStartServiceLog>();
            log->setServices(std::vector<std::string>{prefix + "second-" + std::to_string(i)});
            otherUnit->enqueueItemFlags(log, 1);
        }
        drain();
        other->logsDispatchQueue()->sync([] {});
        clock.advance(6s);
        EXPECT_TRUE(recorder->waitForOutcomes(50));
        runAWhile();
        other->logsDispatchQueue()->sync([] {});
    }

    // Stores logs, plants what is no file of ours at `planted` and sends from the next launch: the
    // logs of both runs go once, one line beginning with `named` says what was set aside, and it
    // is kept aside.
    void plantBetweenTwoRunsAndSend(const std::string& run, const Plant& plant, const std::string& planted,
                                    const std::string& named)
    {
        storeAndQuit(run + "stored-", 3);
        std::filesystem::remove(planted);
        plant.plant(planted);
        logs.clear();
        launchAndSend(run + "new-", 2, 5);

        expectEachOnce(arrivalsOf(run), 5);
        EXPECT_EQ(linesBeginningWith(logs.messages(), named), 1u);
        std::error_code ignored;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(planted + ".damaged-1", ignored)));
    }

    std::shared_ptr<test::RecordingChannelDelegate> recorder;
};

} // namespace

TEST_F(TQTMLogStoreHealingTest, AHostileStoreLosesNothingAndSendsNothingTwice)
{
    constexpr int kStored = 30; // fewer than a batch: they wait in the store for the next run
    constexpr int kLater = 20;
    for (const HostileStore& hostile : kHostileStores) {
        SCOPED_TRACE(hostile.name);
        const std::string run = std::string(hostile.name) + "/";
        start();
        enqueue(run + "stored-", kStored);
        drain();
        quit();

        auto harm = hostile.beforeStart(home.path());
        launch();
        start();
        auto laterHarm = hostile.afterStart();
        enqueue(run + "later-", kLater);
        drain(); // the logs are stored, their flush timer set
        clock.advance(6s); // sends the last batch, smaller than a full one
        EXPECT_TRUE(recorder->waitForOutcomes(kStored + kLater));
        for (int i = 0; i < 3; ++i) { // time for a storm of resends to show
            drain();
            clock.advance(30s);
        }
        drain();
        laterHarm.reset();
        quit();
        harm.reset();

        std::map<std::string, int> counts = arrivals();
        std::erase_if(counts, [&](const auto& entry) { return entry.first.rfind(run, 0) != 0; });
        EXPECT_EQ(counts.size(), static_cast<size_t>(kStored + kLater));
        for (const auto& [marker, count] : counts)
            EXPECT_EQ(count, 1) << marker;
        std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
        launch();
    }
}

// What stands in the file's place and is no database file at all is moved aside unread, with one
// line saying why, and the store works on a new file: a pipe must not hold the start, a folder
// must not keep every later start from storing anything.
TEST_F(TQTMLogStoreHealingTest, WhatIsNoDatabaseInTheFilesPlaceIsMovedAsideUnread)
{
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path&);
        const char* why;
    };
    const Case cases[] = {
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directories(p / "inside"); },
         "it is a folder"},
        {"pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "it is no regular file"},
        {"link to the zero device",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "it is a symbolic link"},
        {"link to another database",
         [](const std::filesystem::path& p) {
             const std::string other = p.string() + ".other";
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
             sqlite3_exec(db, "CREATE TABLE logs (id INTEGER); INSERT INTO logs VALUES (7);",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
             std::filesystem::create_symlink(other, p);
         },
         "it is a symbolic link"},
        {"1 GB file of zeros",
         [](const std::filesystem::path& p) {
             std::ofstream{p};
             std::filesystem::resize_file(p, 1ull << 30); // sparse: costs no disk
         },
         "it is damaged"},
    };
    quit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = std::string(c.name) + "/";
        std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
        std::filesystem::create_directories(TQTMUtility::telemetryDirectoryURL());
        c.plant(storeFile());
        const std::string linked = storeFile().string() + ".other";
        const std::string linkedBefore = fileBytes(linked);
        logs.clear();
        launch();
        start();
        enqueue(run, 3);
        drain();
        clock.advance(6s);
        EXPECT_TRUE(recorder->waitForOutcomes(3));
        quit();

        size_t sent = 0;
        for (const auto& [marker, count] : arrivals())
            sent += marker.rfind(run, 0) == 0 ? count : 0;
        EXPECT_EQ(sent, 3u);
        const std::string aside = storeFile().string() + ".damaged-1";
        std::error_code ignored;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside, ignored)));
        const auto said = logs.messages();
        EXPECT_EQ(std::ranges::count_if(said,
                                        [&](const std::string& line) {
                                            return line.find(c.why) != std::string::npos &&
                                                   line.find("set aside as \"" + aside + "\"") != std::string::npos;
                                        }),
                  1);
        EXPECT_EQ(fileBytes(linked), linkedBefore) << "the database a link names is left as it was";
    }
    launch();
}

// A file that can be neither written nor moved aside (its folder is read-only too) keeps its logs
// where they are: the run sends only what it makes itself, from memory, and once the file can be
// written again its own logs go out, once. Sending them from memory would send them again at every
// start.
TEST_F(TQTMLogStoreHealingTest, AFileThatCanNeitherBeWrittenNorReplacedKeepsItsLogsForLater)
{
    start();
    enqueue("stored-", 10);
    drain();
    quit();
    {
        const test::ReadOnlyStore readOnly(home.path(), true);
        launch();
        start();
        enqueue("later-", 10);
        drain();
        clock.advance(6s);
        EXPECT_TRUE(recorder->waitForOutcomes(10));
        for (int i = 0; i < 3; ++i) {
            drain();
            clock.advance(30s);
        }
        drain();
        quit();
    }
    std::map<std::string, int> counts = arrivals();
    EXPECT_EQ(counts.size(), 10u) << "only the run's own logs";
    for (const auto& [marker, count] : counts)
        EXPECT_EQ(marker.rfind("later-", 0), 0u) << marker;

    launch();
    start();
    enqueue("last-", 1);
    drain();
    clock.advance(6s);
    EXPECT_TRUE(recorder->waitForOutcomes(11));
    drain();
    quit();
    counts = arrivals();
    EXPECT_EQ(counts.size(), 21u);
    for (const auto& [marker, count] : counts)
        EXPECT_EQ(count, 1) << marker;
    launch();
}

// A launch during which another process holds the store past the store's wait keeps its logs in
// memory; once the lock ends they go into the file by the store's own retries, without any further
// log being stored, sending or quitting, and the next launch sends every log of every launch once.
TEST_F(TQTMLogStoreHealingTest, LogsKeptWhileAnotherProcessHeldTheStoreJoinItOnceItIsFree)
{
    const std::pair<const char*, const char*> holds[] = {
        {"exclusive transaction", "BEGIN EXCLUSIVE;"},
        {"exclusive locking mode", "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"},
    };
    for (const auto& [name, statements] : holds) {
        SCOPED_TRACE(name);
        const std::string run = std::string(name) + "/";
        start();
        enqueue(run + "before-", 5);
        drain();
        quit();
        {
            test::HoldingProcess holder(statements);
            launch();
            start();
            holdBack();
            enqueue(run + "held-", 5);
            drain();
            for (int second = 0; second < 20; ++second) { // held 20 s of the launch
                clock.advance(1s);
                drain();
            }
            holder.release();
            for (int second = 0; second < 15; ++second) { // which ends 15 s later
                clock.advance(1s);
                drain();
            }
            EXPECT_EQ(rowsInFile(), 10) << "the held launch's logs are in the file before it ends";
            quit();
        }

        launch();
        start();
        enqueue(run + "after-", 5);
        drain();
        clock.advance(6s);
        EXPECT_TRUE(recorder->waitForOutcomes(15));
        drain();
        quit();
        std::map<std::string, int> counts = arrivals();
        std::erase_if(counts, [&](const auto& entry) { return entry.first.rfind(run, 0) != 0; });
        EXPECT_EQ(counts.size(), 15u);
        for (const auto& [marker, count] : counts)
            EXPECT_EQ(count, 1) << marker;
        std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
        launch();
    }
}

// Held until the application quits: the quit waits a bounded time for the lock, and the logs kept
// in memory go into the file when it is let go during that wait. Still held when the wait is over,
// they stay in memory, for the store's later retries.
TEST_F(TQTMLogStoreHealingTest, AQuitWaitsABoundedTimeForAHeldStoreToKeepItsLogs)
{
    start();
    enqueue("before-", 1);
    drain();
    quit();
    test::HoldingProcess holder;
    launch();
    start();
    holdBack();
    enqueue("held-", 5);
    drain();
    EXPECT_FALSE(TQTMTelemetry::moveKeptLogsIntoStore(100ms)) << "still held";

    std::thread letGo([&] {
        std::this_thread::sleep_for(300ms);
        holder.release();
    });
    EXPECT_TRUE(TQTMTelemetry::moveKeptLogsIntoStore(60s));
    letGo.join();
    EXPECT_EQ(rowsInFile(), 6);
}

// The store's own retries of a held file come soon at first, then less often up to a limit, and
// stop once the file takes the rows kept in memory.
TEST_F(TQTMLogStoreHealingTest, AHeldFileIsRetriedLessOftenTheLongerItIsHeld)
{
    quit();
    TQTMLogDBStorage{}; // the file exists
    test::HoldingProcess holder;
    TQTMLogDBStorage store;
    std::vector<std::chrono::milliseconds> delays;
    store.setFileRetryScheduler([&](std::chrono::milliseconds delay) { delays.push_back(delay); });
    ASSERT_EQ(delays.size(), 1u) << "a store that waits already is retried";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(store.saveLogWithGroupIdFlags(std::make_shared<TQTMStartServiceLog>(), "group", 1));
    for (int i = 0; i < 6; ++i)
        store.retryHeldFile();
    ASSERT_EQ(delays.size(), 7u);
    EXPECT_TRUE(std::ranges::is_sorted(delays));
    EXPECT_LT(delays.front(), delays.back());
    EXPECT_EQ(delays[5], delays[6]) << "up to a limit";
    EXPECT_EQ(rowsInFile(), 0);

    holder.release();
    store.retryHeldFile();
    EXPECT_EQ(delays.size(), 7u) << "no more tries once the file is used again";
    EXPECT_EQ(rowsInFile(), 3);
    launch();
}

// SQLite opens the file's companions beside it: one that is no file of its own (a pipe would
// hold the open forever) is moved aside alone, the logs stored before are sent once, and new
// ones are kept and sent.
TEST_F(TQTMLogStoreHealingTest, CompanionsThatAreNoFilesAreMovedAsideAndTheStoredLogsGoOnce)
{
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        for (const Plant& plant : kNoFilesOfOurs) {
            const std::string run = std::string(companion) + " " + plant.name + "/";
            SCOPED_TRACE(run);
            const std::string planted = storeFile().string() + companion;
            plantBetweenTwoRunsAndSend(
                run, plant, planted, "The database companion file \"" + planted + "\" cannot be used as it is");
            std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
            launch();
        }
    }
}

// A batch on its way when another process takes the lock is answered while the lock is held: its
// deletion waits for the file, and the batch is neither sent again in this run nor at the next.
TEST_F(TQTMLogStoreHealingTest, ABatchSentWhileAnotherProcessTakesTheLockIsSentOnce)
{
    storeForTheNextLaunch("stored-", 30);
    holdBack();
    drain();
    {
        test::HoldingProcess holder;
        letGo();
        drain();
        clock.advance(6s);
        EXPECT_TRUE(recorder->waitForOutcomes(30));
        drain(); // the deletion finds the file held
        enqueue("held-", 5);
        drain();
    }
    // A file held for a while is no failure: the deletion says so as the other paths do.
    const auto said = logs.entries();
    EXPECT_TRUE(std::ranges::any_of(said, [](const test::LogCapture::Entry& entry) {
        return entry.level == TQTMLogLevelWarning &&
               entry.message.starts_with("The database file is held by another program; log(s) by id");
    }));
    for (const test::LogCapture::Entry& entry : said)
        EXPECT_LT(entry.level, TQTMLogLevelError) << entry.message;
    for (int second = 0; second < 15; ++second) {
        clock.advance(1s);
        drain();
    }
    EXPECT_TRUE(recorder->waitForOutcomes(35));
    runAWhile();
    quit();

    launchAndSend("after-", 1, 1);
    EXPECT_EQ(arrivalsOf("stored-").size(), 30u);
    EXPECT_EQ(arrivals().size(), 36u);
    expectEachOnce(arrivals(), 36);
    launch();
}

// Two instances of the application on one data folder: one sends, the other stores its logs for
// it, and every log arrives once.
TEST_F(TQTMLogStoreHealingTest, TwoInstancesOnOneFolderSendEachLogOnce)
{
    storeForTheNextLaunch("stored-", 30);
    sendFromASecondInstanceToo("");
    expectEachOnce(arrivals(), 50);
}

// A disk that fills up while the client runs: new logs wait in memory instead of pushing out the
// stored ones, join the file once there is room (not while the store's retries still find it
// full), and every log arrives once at a later launch.
TEST_F(TQTMLogStoreHealingTest, LogsMadeWhileTheDiskIsFullReachTheFileOnceThereIsRoom)
{
    const auto disk = launchOnASmallDisk(10);
    if (!disk)
        GTEST_SKIP() << "no file system can be mounted here";
    disk->fill();
    enqueue("full-", 10);
    drain();
    clock.advance(3s); // retries that find the disk still full
    drain();
    disk->makeRoom();
    for (int second = 0; second < 15; ++second) {
        clock.advance(1s);
        drain();
    }
    quit();

    launchAndSend("later-", 0, 20);
    EXPECT_EQ(arrivalsOf("stored-").size(), 10u);
    expectEachOnce(arrivals(), 20);
    launch();
}

// Another program holds the file and the folder takes no file of this process's own, the file can
// be neither written nor replaced, or the disk is full: through a launch that then quits cleanly
// (the quit's move into the file fails), the launch's logs wait in memory and in the file reserved
// for them, and a later launch sends every log once.
TEST_F(TQTMLogStoreHealingTest, LogsKeptInMemoryOutliveACleanQuitAndAreSentOnceLater)
{
    const auto disk = launchOnASmallDisk(0);
    if (!disk)
        GTEST_SKIP() << "no file system can be mounted here";
    struct HeldInAReadOnlyFolder {
        explicit HeldInAReadOnlyFolder(const std::filesystem::path& home) : readOnly(home, true) {}
        test::HoldingProcess held; // let go after the folder is writable again
        test::ReadOnlyStore readOnly;
    };
    const std::pair<const char*, std::function<std::shared_ptr<void>(const std::filesystem::path&)>>
        obstacles[] = {
            {"held by another program", [](const auto&) { return std::make_shared<test::HoldingProcess>(); }},
            {"held in a read-only folder",
             [](const auto& home) { return std::make_shared<HeldInAReadOnlyFolder>(home); }},
            {"read-only in a read-only folder",
             [](const auto& home) { return std::make_shared<test::ReadOnlyStore>(home, true); }},
            {"on a full disk",
             [&](const auto&) {
                 disk->fill();
                 return std::shared_ptr<void>(nullptr, [&](void*) { disk->makeRoom(); });
             }},
        };
    for (const auto& [name, obstruct] : obstacles) {
        SCOPED_TRACE(name);
        const std::string run = std::string(name) + "/";
        launch();
        start();
        holdBack();
        enqueue(run + "stored-", 5);
        drain();
        quit();
        {
            const auto obstacle = obstruct(home.path());
            launch();
            start();
            holdBack();
            enqueue(run + "kept-", 10);
            drain();
            EXPECT_FALSE(TQTMTelemetry::moveKeptLogsIntoStore(100ms)) << "the store still cannot take them";
            quit();
        }
        launchAndSend(run + "after-", 1, 16);
        expectEachOnce(arrivalsOf(run), 16);
        for (const auto& entry : std::filesystem::directory_iterator(TQTMUtility::telemetryDirectoryURL()))
            std::filesystem::remove_all(entry.path());
    }
    launch();
}

// Logs the collector took while the disk was too full to delete them are not sent again, neither
// at a launch on the still full disk nor once there is room, and leave the file then.
TEST_F(TQTMLogStoreHealingTest, LogsTakenWhileTheDiskIsFullAreNotSentAgainAtLaterLaunches)
{
    const auto disk = launchOnASmallDisk(30);
    if (!disk)
        GTEST_SKIP() << "no file system can be mounted here";
    quit();

    launch();
    start();
    holdBack();
    drain();
    disk->fill();
    letGo();
    drain();
    clock.advance(6s);
    EXPECT_TRUE(recorder->waitForOutcomes(30));
    runAWhile();
    quit();
    EXPECT_EQ(arrivals().size(), 30u);

    launchAndSend("full-", 0, 0);
    disk->makeRoom();
    launchAndSend("later-", 5, 5);
    EXPECT_EQ(arrivalsOf("stored-").size(), 30u);
    expectEachOnce(arrivals(), 35);
    EXPECT_EQ(rowsInFile(), 0);
    launch();
}

// Rows rescued from a damaged file whose log no longer decodes are dropped where a batch meets
// them; the batches after them still go in the same run.
TEST_F(TQTMLogStoreHealingTest, RowsThatNoLongerDecodeDoNotStopTheBatchesAfterThem)
{
    start();
    holdBack();
    enqueue("stored-", 120);
    drain();
    quit();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE logs SET log = 'garbage' WHERE id IN (10, 51, 90);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    launchAndSend("later-", 0, 117);
    expectEachOnce(arrivals(), 117);
    EXPECT_EQ(rowsInFile(), 0);
    launch();
}

// The files the store keeps beside its database guard something each: the lock that lets one
// process send, the ids of logs taken but not yet deleted, the room for logs kept in memory. What
// stands at their names and is no file of ours is set aside with one line, and a file of ours
// takes its place, so that the guard holds again; the logs of both runs go once.
TEST_F(TQTMLogStoreHealingTest, SideFilesThatAreNoFilesOfOursAreSetAsideAndGuardAgain)
{
    for (const char* side : {".sending", ".acked", ".waiting"}) {
        for (const Plant& plant : kNoFilesOfOurs) {
            const std::string run = std::string(side) + " " + plant.name + "/";
            SCOPED_TRACE(run);
            const std::string planted = storeFile().string() + side;
            plantBetweenTwoRunsAndSend(run, plant, planted,
                                       "The store's side file \"" + planted + "\" cannot be used");
            std::error_code ignored;
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(planted, ignored)));
            std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
            launch();
        }
    }
}

// A lock taken on a pipe guards nothing: with one in the sending lock's place, two instances on one
// folder would both hand out batches and send every log twice.
TEST_F(TQTMLogStoreHealingTest, TwoInstancesSendEachLogOnceWhateverStandsAtTheSendingLock)
{
    for (const Plant& plant : kNoFilesOfOurs) {
        const std::string run = std::string(plant.name) + "/";
        SCOPED_TRACE(run);
        storeAndQuit(run + "stored-", 30);
        plant.plant(storeFile().string() + ".sending");
        launch();
        start();
        sendFromASecondInstanceToo(run);
        expectEachOnce(arrivalsOf(run), 50);
        quit();
        std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
        launch();
    }
}

// A kept file (the rows of a process that was killed while another held the store) is taken in
// whatever stands at its journal's name: a pipe there would hold the start for ever, a folder
// would keep its logs out for ever. A kept file that is no database is set aside, once.
TEST_F(TQTMLogStoreHealingTest, KeptFilesAreTakenInOrSetAsideWhateverStandsBesideThem)
{
    for (const Plant& plant : kNoFilesOfOurs) {
        const std::string run = std::string("journal ") + plant.name + "/";
        SCOPED_TRACE(run);
        start();
        holdBack();
        enqueue(run + "kept-", 30);
        drain();
        quit();
        const std::string kept = storeFile().string() + ".kept-0f0e0d0c-0b0a-0908-0706-050403020100";
        std::filesystem::rename(storeFile(), kept);
        plant.plant(kept + "-journal");
        logs.clear();
        launchAndSend(run + "new-", 2, 32);
        expectEachOnce(arrivalsOf(run), 32);
        EXPECT_EQ(linesBeginningWith(logs.messages(), "The kept file's companion \"" + kept + "-journal\""), 1u);
        EXPECT_FALSE(std::filesystem::exists(kept));
        std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
        launch();
    }

    quit();
    const std::string junk = storeFile().string() + ".kept-00000000-0000-0000-0000-000000000000";
    std::filesystem::create_directories(storeFile().parent_path());
    std::ofstream(junk) << std::string(4096, 'j');
    for (int launches = 0; launches < 2; ++launches) {
        logs.clear();
        launch();
        start();
        drain();
        EXPECT_EQ(linesBeginningWith(logs.messages(), "The kept file \"" + junk + "\" cannot be used as it is (it is no database)"),
                  launches == 0 ? 1u : 0u);
        quit();
    }
    EXPECT_FALSE(std::filesystem::exists(junk));
    EXPECT_TRUE(std::filesystem::exists(junk + ".damaged-1"));
    launch();
}

// The write-ahead log is another process's while it has the store open, however large: set aside,
// it would take every log that process committed with it.
TEST_F(TQTMLogStoreHealingTest, AWriteAheadLogAnotherProcessHoldsIsNeverSetAside)
{
    start();
    holdBack();
    enqueue("stored-", 30);
    drain();
    quit();
    {
        test::HoldingProcess other(storeFile(), "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                                "CREATE TABLE filler (b);"
                                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                "WHERE i < 70) INSERT INTO filler SELECT zeroblob(1048576) FROM n;"
                                                // Gone from the store again, still in the log.
                                                "DROP TABLE filler;");
        const std::string wal = storeFile().string() + "-wal";
        ASSERT_GT(std::filesystem::file_size(wal), uintmax_t{64} << 20);
        logs.clear();
        launch();
        start();
        enqueue("new-", 2);
        drain();
        clock.advance(6s);
        EXPECT_TRUE(recorder->waitForOutcomes(32));
        runAWhile();
        EXPECT_EQ(linesBeginningWith(logs.messages(), "The database companion file"), 0u);
        EXPECT_FALSE(std::filesystem::exists(wal + ".damaged-1"));
        quit();
    }
    expectEachOnce(arrivals(), 32);
    std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
    launch();
}

// Another instance whose store may grow larger leaves its logs in a write-ahead log of more than
// 64 MiB when it is killed; the next process takes them into the database, which grows as large,
// far past the limit of this one. Opened and checked, the database is the logs' home all the
// same: the next launch sends every log in it once, and sets nothing aside.
TEST_F(TQTMLogStoreHealingTest, ADatabaseGrownByAnotherProcesssWriteAheadLogKeepsEveryLog)
{
    storeAndQuit("stored-", 30);
    constexpr size_t kLarge = 40;
    const test::ChildRun other = test::runDurabilityChild(
        {server.baseUrl(), std::to_string(kLarge), std::to_string(1'500'000)},
        [](size_t reported) { return reported == kLarge; });
    ASSERT_EQ(other.signal, SIGKILL);
    ASSERT_EQ(other.reported.size(), kLarge);
    const std::string wal = storeFile().string() + "-wal";
    ASSERT_GT(std::filesystem::file_size(wal), uintmax_t{64} << 20);

    // A launch that sends nothing takes the log into the database as it writes.
    launch();
    start();
    holdBack();
    drain();
    quit();
    ASSERT_FALSE(std::filesystem::exists(wal));
    ASSERT_GT(std::filesystem::file_size(storeFile()), uintmax_t{64} << 20);

    logs.clear();
    launch();
    start();
    drain();
    clock.advance(6s);
    EXPECT_TRUE(recorder->waitForOutcomes(30 + kLarge));
    sendAndQuit("after-", 2, 30 + kLarge + 2);
    const std::map<std::string, int> counts = arrivals();
    expectEachOnce(counts, 30 + kLarge + 2);
    for (const std::string& marker : other.reported)
        EXPECT_TRUE(counts.contains(marker)) << marker;
    EXPECT_EQ(linesBeginningWith(logs.messages(), "The database file"), 0u);
    EXPECT_FALSE(std::filesystem::exists(storeFile().string() + ".damaged-1"));
    launch();
}

// A process that stores its logs for another sender tries again for the sending every flush
// interval: while the sender lives it sends nothing, and once the sender is killed it takes over
// within an interval, with no log of its own to wake it. Its logs and those the dead sender left
// stored go out once each.
TEST_F(TQTMLogStoreHealingTest, AProcessStoringForAnotherSenderTakesOverWithinAFlushIntervalOfItsDeath)
{
    // Two full batches the sender takes and sends where nothing answers, and twenty it leaves
    // stored: none reaches the collector before this process sends them.
    constexpr size_t kOwn = 120;
    constexpr size_t kMeanwhile = 10;
    const test::ChildRun sender = test::runDurabilityChild(
        {"http://127.0.0.1:9", std::to_string(kOwn)}, [&](size_t reported) {
            if (reported < kOwn)
                return false;
            start();
            enqueue("meanwhile-", kMeanwhile);
            drain();
            for (int i = 0; i < 3; ++i) {
                clock.advance(6s);
                drain();
            }
            return true;
        });
    ASSERT_EQ(sender.signal, SIGKILL);
    ASSERT_EQ(sender.reported.size(), kOwn);
    EXPECT_EQ(server.requestCount(), 0u) << "nothing sent while the sender lived";
    EXPECT_EQ(linesBeginningWith(logs.messages(), "Another process sends the logs of this store"), 1u);

    clock.advance(6s);
    EXPECT_TRUE(recorder->waitForOutcomes(kOwn + kMeanwhile));
    runAWhile();
    const std::map<std::string, int> all = arrivals();
    std::map<std::string, int> counts = arrivalsOf("meanwhile-");
    for (const std::string& marker : sender.reported)
        counts[marker] = all.contains(marker) ? all.at(marker) : 0;
    expectEachOnce(counts, kOwn + kMeanwhile);
    EXPECT_EQ(all.size(), kOwn + kMeanwhile);
}

// The process that hands out batches is killed while three of them are on their way, and another
// that started meanwhile stores its logs for it. With anything but a lock file of ours at the
// sending lock's name both would hand out batches, and every log would go twice. The next sender
// sends again only the batches the killed one never heard had arrived, as after any end of a
// sender; every other log goes once.
TEST_F(TQTMLogStoreHealingTest, ASenderKilledMidBatchLeavesItsLogsToTheNextOnceWhateverStoodAtTheSendingLock)
{
    constexpr size_t kOwn = 100; // the killed sender's, two full batches
    for (const Plant& plant : kNoFilesOfOurs) {
        const std::string run = std::string(plant.name) + "/";
        SCOPED_TRACE(run);
        storeAndQuit(run + "stored-", 200);
        plant.plant(storeFile().string() + ".sending");

        const size_t requestsBefore = server.requestCount();
        server.holdAnswers();
        const test::ChildRun sender = test::runDurabilityChild(
            {server.baseUrl(), std::to_string(kOwn)}, [&](size_t reported) {
                if (reported < kOwn)
                    return false;
                EXPECT_TRUE(server.waitForRequests(requestsBefore + 3)) << "three batches on their way";
                logs.clear();
                launch();
                start();
                enqueue(run + "meanwhile-", 10);
                drain();
                clock.advance(6s);
                drain();
                return true;
            });
        ASSERT_EQ(sender.signal, SIGKILL);
        EXPECT_EQ(server.requestCount(), requestsBefore + 3) << "this process sent nothing meanwhile";
        EXPECT_EQ(linesBeginningWith(logs.messages(), "Another process sends the logs of this store"), 1u);
        std::set<std::string> onTheirWay;
        const std::vector<test::LoopbackServer::Request> requests = server.requests();
        for (size_t i = requestsBefore; i < requests.size(); ++i) {
            const auto body = nlohmann::json::parse(requests[i].body);
            for (const auto& log : body.at("logs"))
                onTheirWay.insert(log.at("services").at(0).get<std::string>());
        }
        server.releaseAnswers();

        // The next log of this process finds the sending lock free.
        sendAndQuit(run + "after-", 1, 200 + kOwn + 11);

        const std::map<std::string, int> all = arrivals();
        std::map<std::string, int> counts = arrivalsOf(run);
        for (const std::string& marker : sender.reported)
            counts[marker] = all.contains(marker) ? all.at(marker) : 0;
        EXPECT_EQ(counts.size(), 200 + kOwn + 11);
        EXPECT_EQ(onTheirWay.size(), 150u);
        for (const auto& [marker, count] : counts)
            EXPECT_EQ(count, onTheirWay.contains(marker) ? 2 : 1) << marker;
        std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
        launch();
    }
}
