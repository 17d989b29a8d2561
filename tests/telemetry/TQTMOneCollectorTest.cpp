/*
 * Tests the OneCollector channel delegate. They cover the "/one" twin unit it adds next to each
 * ordinary unit, the filtering of logs that carry a transmission target token, gating of its
 * ingestion by a network predicate, event-name validation, per-epoch sequence numbering, and
 * posting a container as a JSON stream. The fixture builds the delegate and a default channel
 * group, each with its own HTTP client on the shared fake clock. Both point at the loopback
 * server, so requests can be inspected after they are sent.
 */
#include "telemetry/TQTMOneCollectorChannelDelegate.h"

#include "platform/system/HttpTransportCurl.h"
#include "telemetry/TQTMCSExtensions.h"
#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMChannelUnitConfiguration.h"
#include "telemetry/TQTMCommonSchemaLog.h"
#include "telemetry/TQTMHttpClient.h"
#include "telemetry/TQTMLogContainer.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMOneCollectorIngestion.h"
#include "telemetry/TQTMSDKExtension.h"
#include "telemetry/TQTMStartServiceLog.h"
#include "telemetry/TQTMStorage.h"

#include "tests/support/FakeClock.h"
#include "tests/support/ManualNetworkReachability.h"
#include "tests/telemetry/LoopbackServer.h"
#include "tests/telemetry/ModelFixtures.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <algorithm>
#include <atomic>
#include <future>

using namespace sonvale;
using namespace std::chrono_literals;

namespace {

// Each fixture member gets a fresh client from newClient, so the delegate and the group never
// share transport or reachability state.
class TQTMOneCollectorTest : public test::TelemetryTest {
protected:
    std::shared_ptr<TQTMHttpClient> newClient()
    {
        return TQTMHttpClient::create(
            std::make_unique<HttpTransportCurl>(),
            std::make_shared<TQTM_Reachability>(std::make_shared<ManualNetworkReachability>()),
            clock);
    }

    test::LoopbackServer server;
    FakeClock clock;
    const Uuid installId = Uuid::random();
    // The delegate's predicate reads this flag on every isEnabled check, so flipping it takes
    // effect without rebuilding the delegate.
    std::atomic<bool> networkAllowed = true;
    std::shared_ptr<TQTMOneCollectorChannelDelegate> delegate =
        TQTMOneCollectorChannelDelegate::create(newClient(), installId, server.baseUrl(),
                                                [this] { return networkAllowed.load(); });
    // The group's own predicate always allows network, so any gating seen in these tests comes
    // from the delegate.
    std::shared_ptr<TQTMChannelGroupDefault> group = TQTMChannelGroupDefault::create(
        newClient(), installId.toString(), server.baseUrl(), [] { return true; }, clock);
};

TEST_F(TQTMOneCollectorTest, EveryOrdinaryUnitGetsOneTwinAndTokenLogsGoThroughIt)
{
    group->setAppSecret("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
    group->addDelegate(delegate);
    auto crashes = group->addChannelUnitWithConfiguration(
        TQTMChannelUnitConfiguration::defaultConfigurationWithGroupId("Crashes"));
    // The count is 2: the "Crashes" unit plus the "Crashes/one" twin the delegate created when the
    // unit was added.
    EXPECT_EQ(group->channels().size(), 2u);
    auto twin = group->channelUnitForGroupId("Crashes/one");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(delegate->twinOfGroup("Crashes"), twin);

    auto plain = std::make_shared<TQTMStartServiceLog>();
    auto withToken = std::make_shared<TQTMStartServiceLog>();
    withToken->addTransmissionTargetToken("ikey-token");
    // A log without a token stays in the ordinary unit, while one carrying a token is filtered out
    // of it so that it travels only through the twin.
    EXPECT_FALSE(delegate->channelUnitShouldFilterLog(*crashes, plain));
    EXPECT_TRUE(delegate->channelUnitShouldFilterLog(*crashes, withToken));
    crashes->enqueueItemFlags(plain, 1);
    // The empty sync waits for the enqueue to drain, and the next sync reads the storage count on
    // the same queue.
    group->logsDispatchQueue()->sync([] {});
    uint64_t stored = 0;
    group->logsDispatchQueue()->sync([&] { stored = group->storage()->countLogs(); });
    EXPECT_EQ(stored, 1u); // the plain log, in its own unit only
}

TEST_F(TQTMOneCollectorTest, NothingGoesOutWhileNetworkRequestsAreForbidden)
{
    networkAllowed = false;
    EXPECT_FALSE(delegate->oneCollectorIngestion()->isEnabled());
    networkAllowed = true;
    EXPECT_TRUE(delegate->oneCollectorIngestion()->isEnabled());
}

TEST_F(TQTMOneCollectorTest, EventNamesFollowThePattern)
{
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"abc", false},           {"abcd", true},          {"a..bc", false},
        {"abcd.", false},         {"ab_c.de", true},       {std::string(100, 'a'), true},
        {std::string(101, 'a'), false}, {"_abc", false},   {"", false},
        {"ab-cd", false},
    };
    // From these cases, a valid name has 4 to 100 characters, does not start with an underscore,
    // has no hyphen, and has no empty segment between, after or around dots.
    for (const auto& c : cases)
        EXPECT_EQ(TQTMOneCollectorChannelDelegate::validateLogName(c.name), c.valid) << c.name;
    EXPECT_FALSE(TQTMOneCollectorChannelDelegate::validateLogName(std::nullopt));
    // The message is counted twice: once for the empty string case and once for std::nullopt.
    EXPECT_EQ(logs.count("Log validation failed. Name must not be nil or empty."), 2u);
}

TEST_F(TQTMOneCollectorTest, LogsOfOneKeyAreNumberedWithinOneEpoch)
{
    auto unit = group->addChannelUnitWithConfiguration(
        TQTMChannelUnitConfiguration::defaultConfigurationWithGroupId("Crashes"));
    auto first = test::completeCommonSchemaLog();
    auto second = test::completeCommonSchemaLog();
    delegate->channelPrepareLog(*unit, first);
    delegate->channelPrepareLog(*unit, second);
    // Sequence numbers start at 1 and grow by one for each log prepared under the same key, while
    // the epoch stays fixed.
    EXPECT_EQ(first->ext()->sdkExt()->seq(), 1);
    EXPECT_EQ(second->ext()->sdkExt()->seq(), 2);
    EXPECT_EQ(first->ext()->sdkExt()->epoch(), second->ext()->sdkExt()->epoch());
    EXPECT_EQ(second->ext()->sdkExt()->installId(), installId);

    // Disabling with data deletion resets the counter and starts a new epoch, which the next three
    // checks confirm.
    delegate->channelDidSetEnabledAndDeleteDataOnDisabled(*group, false, true);
    auto third = test::completeCommonSchemaLog();
    delegate->channelPrepareLog(*unit, third);
    EXPECT_EQ(third->ext()->sdkExt()->seq(), 1); // a new epoch after deletion
    EXPECT_NE(third->ext()->sdkExt()->epoch(), first->ext()->sdkExt()->epoch());
}

TEST_F(TQTMOneCollectorTest, AContainerIsPostedAsOneJsonLinePerLog)
{
    auto container = std::make_shared<TQTMLogContainer>(
        "batch", std::vector<std::shared_ptr<TQTMAbstractLog>>{test::completeCommonSchemaLog(),
                                                               test::completeCommonSchemaLog()});
    std::promise<void> done;
    delegate->oneCollectorIngestion()->sendAsyncCompletionHandler(
        container, [&](const std::string&, auto, auto, auto) { done.set_value(); });
    // The 60-second bound turns a missing callback into a test failure instead of a hang.
    ASSERT_EQ(done.get_future().wait_for(60s), std::future_status::ready);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.path, "/OneCollector/1.0");
    EXPECT_EQ(request.header("Content-Type"), "application/x-json-stream; charset=utf-8");
    EXPECT_TRUE(request.hasHeader("Upload-Time"));
    // A fresh fixture log serialized compactly has the same length as each posted line, so the
    // first newline must fall exactly at that index.
    const std::string line = *test::completeCommonSchemaLog()->serializeLogWithPrettyPrinting(false);
    // Two logs give two newline characters, because every line, including the last, is terminated.
    EXPECT_EQ(std::count(request.body.begin(), request.body.end(), '\n'), 2);
    EXPECT_EQ(request.body.back(), '\n');
    EXPECT_EQ(request.body.find('\n'), line.size());
}

} // namespace
