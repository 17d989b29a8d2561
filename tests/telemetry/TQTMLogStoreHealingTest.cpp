// A log store that cannot be used as it is (a file this process may not write, damaged pages, a
// lock held by another program) loses no log and sends none twice: counted at a loopback
// collector over two runs of the client.

#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMChannelUnitDefault.h"
#include "telemetry/TQTMLogDBStorage.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMStartServiceLog.h"
#include "telemetry/TQTMTelemetry.h"
#include "telemetry/TQTMUtility.h"

#include "tests/telemetry/RecordingChannelDelegate.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

using namespace sonvale;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSecret = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
constexpr uid_t kUnprivileged = 65534;

std::filesystem::path storeFile()
{
    return TQTMUtility::telemetryDirectoryURL() / "Logs.sqlite";
}

// The file (or, with `folderToo`, its folder as well) may not be written: made read-only, and
// where this test runs as root (who may write anything) the rest of the run goes on as an
// unprivileged user who owns the home.
class ReadOnlyStore final {
public:
    explicit ReadOnlyStore(std::filesystem::path home, bool folderToo = false)
        : home_(std::move(home)), folderToo_(folderToo)
    {
        EXPECT_EQ(::chmod(storeFile().c_str(), 0444), 0);
        if (folderToo_) {
            EXPECT_EQ(::chmod(storeFile().parent_path().c_str(), 0555), 0);
        }
        if (::geteuid() != 0)
            return;
        handHomeTo(kUnprivileged);
        dropped_ = ::seteuid(kUnprivileged) == 0;
    }
    ~ReadOnlyStore()
    {
        if (dropped_) {
            EXPECT_EQ(::seteuid(0), 0);
            handHomeTo(0);
        }
        if (folderToo_) {
            EXPECT_EQ(::chmod(storeFile().parent_path().c_str(), 0700), 0);
        }
        EXPECT_EQ(::chmod(storeFile().c_str(), 0644), 0);
    }

private:
    void handHomeTo(uid_t user) const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_))
            EXPECT_EQ(::lchown(entry.path().c_str(), user, user), 0);
        EXPECT_EQ(::chown(home_.c_str(), user, user), 0);
    }

    std::filesystem::path home_;
    bool folderToo_;
    bool dropped_ = false;
};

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

// Another process holds the file's write lock, as a sqlite3 shell left inside BEGIN EXCLUSIVE does,
// until release().
class HoldingProcess final {
public:
    explicit HoldingProcess(const std::string& statements = "BEGIN EXCLUSIVE;")
    {
        const std::string file = storeFile().string();
        int held[2];
        int letGo[2];
        EXPECT_EQ(::pipe(held), 0);
        EXPECT_EQ(::pipe(letGo), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(held[0]);
            ::close(letGo[1]); // its end of the pipe closes with the parent's
            sqlite3* db = nullptr;
            const bool locked =
                sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
                sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            (void)!::write(held[1], locked ? "y" : "n", 1);
            char ignored = 0;
            (void)!::read(letGo[0], &ignored, 1); // until release(), or the test's end
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(letGo[0]);
        letGo_ = letGo[1];
        char answer = 0;
        EXPECT_EQ(::read(held[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y') << "the other process holds the file";
        ::close(held[0]);
    }
    ~HoldingProcess() { release(); }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    // Ends the transaction and the process.
    void release()
    {
        if (pid_ <= 0)
            return;
        ::close(letGo_);
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int letGo_ = -1;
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
     [](const std::filesystem::path& home) { return std::make_shared<ReadOnlyStore>(home); },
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
    // How often each log arrived at the collector.
    std::map<std::string, int> arrivals() const
    {
        std::map<std::string, int> counts;
        for (const auto& log : sentLogs())
            if (log.contains("services"))
                ++counts[log.at("services").at(0).get<std::string>()];
        return counts;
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
         "it is no regular file"},
        {"1 GB file",
         [](const std::filesystem::path& p) {
             std::ofstream{p};
             std::filesystem::resize_file(p, 1ull << 30); // sparse: costs no disk
         },
         "than the store ever grows"},
    };
    quit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = std::string(c.name) + "/";
        std::filesystem::remove_all(TQTMUtility::telemetryDirectoryURL());
        std::filesystem::create_directories(TQTMUtility::telemetryDirectoryURL());
        c.plant(storeFile());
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
        const ReadOnlyStore readOnly(home.path(), true);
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
            HoldingProcess holder(statements);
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
    HoldingProcess holder;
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
    HoldingProcess holder;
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
