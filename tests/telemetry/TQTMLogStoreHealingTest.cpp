// A log store that cannot be used as it is (a file this process may not write, damaged pages, a
// lock held by another program) loses no log and sends none twice: counted at a loopback
// collector over two runs of the client.

#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMChannelUnitDefault.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMStartServiceLog.h"
#include "telemetry/TQTMTelemetry.h"
#include "telemetry/TQTMUtility.h"

#include "tests/telemetry/RecordingChannelDelegate.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The file may not be written: made read-only, and where this test runs as root (who may write
// anything) the rest of the run goes on as an unprivileged user who owns the home.
class ReadOnlyStore final {
public:
    explicit ReadOnlyStore(std::filesystem::path home) : home_(std::move(home))
    {
        EXPECT_EQ(::chmod(storeFile().c_str(), 0444), 0);
        if (::geteuid() != 0)
            return;
        handHomeTo(kUnprivileged);
        dropped_ = ::seteuid(kUnprivileged) == 0;
    }
    ~ReadOnlyStore()
    {
        if (!dropped_)
            return;
        EXPECT_EQ(::seteuid(0), 0);
        handHomeTo(0);
    }

private:
    void handHomeTo(uid_t user) const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_))
            EXPECT_EQ(::lchown(entry.path().c_str(), user, user), 0);
        EXPECT_EQ(::chown(home_.c_str(), user, user), 0);
    }

    std::filesystem::path home_;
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

// Another program holds the file's write lock for a while.
class LockedStore final {
public:
    LockedStore()
    {
        EXPECT_EQ(sqlite3_open(storeFile().c_str(), &db_), SQLITE_OK);
        sqlite3_busy_timeout(db_, 5000); // the client may be writing at this moment
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        releaser_ = std::thread([this] {
            std::this_thread::sleep_for(1500ms);
            sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
        });
    }
    ~LockedStore()
    {
        releaser_.join();
        sqlite3_close(db_);
    }

private:
    sqlite3* db_ = nullptr;
    std::thread releaser_;
};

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
