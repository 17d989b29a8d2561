// Logs the store has taken survive a kill of the process at any moment and reach the service
// after the next start.

#include "platform/system/HttpTransportCurl.h"
#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMDependencyConfiguration.h"
#include "telemetry/TQTMHttpClient.h"
#include "telemetry/TQTMLogDBStorage.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMStorage.h"
#include "telemetry/TQTMTelemetry.h"
#include "telemetry/TQTMUtility.h"

#include "tests/support/FakeClock.h"
#include "tests/support/ManualNetworkReachability.h"
#include "tests/telemetry/DurabilityChild.h"
#include "tests/telemetry/LoopbackServer.h"
#include "tests/telemetry/RecordingChannelDelegate.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace sonvale;
using namespace std::chrono_literals;

namespace {

// Starts the child, lets it report `stopAfter` stored logs, waits a moment more and kills it;
// answers everything it reported before it died.
test::ChildRun runAndKillChild(size_t stopAfter, std::chrono::microseconds extraDelay)
{
    return test::runDurabilityChild({}, [&](size_t reported) {
        if (reported < stopAfter)
            return false;
        std::this_thread::sleep_for(extraDelay);
        return true;
    });
}

class TQTMDurabilityTest : public test::TelemetryTest {
protected:
    ~TQTMDurabilityTest() override
    {
        TQTMTelemetry::resetSharedInstance();
        TQTMDependencyConfiguration::setHttpClient(nullptr);
        TQTMDependencyConfiguration::setClock(nullptr);
        TQTMLogger::setCurrentLogLevel(level_);
        TQTMLogger::setIsUserDefinedLogLevel(false);
    }

    // Starts the client as the next launch does and lets it send what is stored; the markers
    // that arrived.
    std::multiset<std::string> deliveredAfterRestart()
    {
        TQTMDependencyConfiguration::setClock(&clock);
        TQTMDependencyConfiguration::setHttpClient(TQTMHttpClient::create(
            std::make_unique<HttpTransportCurl>(),
            std::make_shared<TQTM_Reachability>(std::make_shared<ManualNetworkReachability>()),
            clock));
        TQTMTelemetry::setLogUrl(server.baseUrl());
        TQTMTelemetry::start("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", TQTMServiceList{});
        auto group = TQTMTelemetry::sharedInstance().channelGroup();
        auto recorder = std::make_shared<test::RecordingChannelDelegate>();
        group->addDelegate(recorder);
        uint64_t stored = 0;
        group->logsDispatchQueue()->sync([&] { stored = group->storage()->countLogs(); });
        clock.advance(6s); // for a last batch smaller than a full one
        EXPECT_TRUE(recorder->waitForOutcomes(stored));

        std::multiset<std::string> delivered;
        for (const auto& request : server.requests()) {
            const auto body = nlohmann::json::parse(request.body);
            for (const auto& log : body.at("logs"))
                delivered.insert(log.at("services").at(0).get<std::string>());
        }
        return delivered;
    }

    const TQTMLogLevel level_ = TQTMLogger::currentLogLevel();
    test::LoopbackServer server;
    FakeClock clock;
};

size_t lostOf(const std::set<std::string>& reported, const std::multiset<std::string>& delivered)
{
    size_t lost = 0;
    for (const auto& marker : reported)
        lost += delivered.count(marker) == 0;
    return lost;
}

TEST_F(TQTMDurabilityTest, EveryLogStoredBeforeAKillReachesTheServiceAfterTheRestart)
{
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::set<std::string> reported;
    for (int round = 0; round < 8; ++round) {
        const size_t stopAfter = std::uniform_int_distribution<size_t>(1, 300)(random);
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<int>(0, 3000)(random));
        const test::ChildRun run = runAndKillChild(stopAfter, delay);
        ASSERT_EQ(run.signal, SIGKILL) << "seed " << seed;
        reported.insert(run.reported.begin(), run.reported.end());
    }

    const std::multiset<std::string> delivered = deliveredAfterRestart();
    const size_t lost = lostOf(reported, delivered);
    EXPECT_EQ(lost, 0u) << "seed " << seed;
    EXPECT_GE(delivered.size(), reported.size());
    RecordProperty("reported", static_cast<int>(reported.size()));
    RecordProperty("delivered", static_cast<int>(delivered.size()));
    std::cout << "Durability: " << reported.size() << " logs reported stored by 8 killed "
              << "processes, " << delivered.size() << " delivered after the restart, " << lost
              << " lost (seed " << seed << ")\n";
}

// While another process holds the store, the logs a process takes wait in a file of its own
// beside it: killed then, it loses none of them, and the next launch sends them.
TEST_F(TQTMDurabilityTest, LogsTakenWhileAnotherProcessHoldsTheStoreOutliveAKill)
{
    TQTMLogDBStorage{}; // the file exists, for the other process to hold
    std::set<std::string> reported;
    {
        test::HoldingProcess holder;
        for (const size_t stopAfter : {size_t{40}, size_t{200}}) {
            const test::ChildRun run = runAndKillChild(stopAfter, 1ms);
            ASSERT_EQ(run.signal, SIGKILL);
            reported.insert(run.reported.begin(), run.reported.end());
        }
    }
    const std::multiset<std::string> delivered = deliveredAfterRestart();
    EXPECT_EQ(lostOf(reported, delivered), 0u);
    EXPECT_GE(reported.size(), 240u);
    std::cout << "Held store: " << reported.size() << " logs reported stored by 2 killed "
              << "processes, " << delivered.size() << " delivered after the restart\n";
}

// Where the store can keep new logs in memory only (a full disk, or a file that can be neither
// written nor replaced), each is written as well to the file reserved for such logs as it is made:
// killed then, a process loses none of them, and the next launch sends them.
TEST_F(TQTMDurabilityTest, LogsKeptInMemoryOnlyOutliveAKill)
{
    test::SmallFileSystem disk(4 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no file system can be mounted here";
    const std::pair<const char*, std::function<std::shared_ptr<void>()>> obstacles[] = {
        {"Full disk",
         [&] {
             disk.fill();
             return std::shared_ptr<void>(nullptr, [&](void*) { disk.makeRoom(); });
         }},
        {"Read-only store in a read-only folder",
         [&] { return std::make_shared<test::ReadOnlyStore>(home.path(), true); }},
    };
    for (const auto& [name, obstruct] : obstacles) {
        SCOPED_TRACE(name);
        TQTMTelemetry::resetSharedInstance();
        for (const auto& entry : std::filesystem::directory_iterator(TQTMUtility::telemetryDirectoryURL()))
            std::filesystem::remove_all(entry.path());
        TQTMLogDBStorage{}; // the store and its reserved files exist
        std::set<std::string> reported;
        {
            const auto obstacle = obstruct();
            for (const size_t stopAfter : {size_t{40}, size_t{200}}) {
                const test::ChildRun run = runAndKillChild(stopAfter, 1ms);
                ASSERT_EQ(run.signal, SIGKILL);
                reported.insert(run.reported.begin(), run.reported.end());
            }
        }
        const std::multiset<std::string> delivered = deliveredAfterRestart();
        const size_t lost = lostOf(reported, delivered);
        EXPECT_EQ(lost, 0u);
        EXPECT_GE(reported.size(), 240u);
        std::cout << name << ": " << reported.size() << " logs reported stored by 2 killed processes, "
                  << lost << " lost\n";
    }
}

// A kill on a full disk, with a pipe at the name of a file the store keeps beside its database: the
// process sets the pipe aside and keeps its logs in files of its own, so that after the restart
// every log it took reaches the service, once.
TEST_F(TQTMDurabilityTest, LogsTakenOnAFullDiskOutliveAKillWhateverStoodAtTheSideFiles)
{
    test::SmallFileSystem disk(4 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no file system can be mounted here";
    for (const char* side : {".sending", ".acked", ".waiting"}) {
        SCOPED_TRACE(side);
        TQTMTelemetry::resetSharedInstance();
        for (const auto& entry : std::filesystem::directory_iterator(TQTMUtility::telemetryDirectoryURL()))
            std::filesystem::remove_all(entry.path());
        const std::string planted = test::logStoreFile().string() + side;
        ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
        const test::ChildRun run = test::runDurabilityChild({}, [&](size_t reported) {
            if (reported == 20)
                disk.fill(); // the disk fills while the process runs
            return reported >= 200;
        });
        disk.makeRoom();
        ASSERT_EQ(run.signal, SIGKILL);
        EXPECT_TRUE(std::filesystem::is_fifo(planted + ".damaged-1"));

        const std::multiset<std::string> delivered = deliveredAfterRestart();
        for (const std::string& marker : run.reported)
            EXPECT_EQ(delivered.count(marker), 1u) << marker;
        for (const std::string& marker : delivered)
            EXPECT_EQ(delivered.count(marker), 1u) << marker;
    }
}

} // namespace
