/*
 * Checks the trace buffer of TQTMDelegateForwarder, value chaining in the app-delegate forwarder,
 * and how TQTMTelemetryEndpoint reads its URL and secret from the environment. The fixture resets
 * the trace buffer and the shared forwarder before each test. Afterwards it flushes, resets again
 * and restores the log level, so no buffered trace, delegate or level leaks into another test.
 */
#include "telemetry/TQTMAppDelegateForwarder.h"

#include "telemetry/TQTMTelemetryEndpoint.h"

#include "tests/telemetry/TelemetryTestSupport.h"

using namespace sonvale;

namespace {

// Counts launch calls and maps a value to value*10+add, so the digits of a chained result show
// which delegates ran, and in what order.
class QuitVoter final : public TQTMCustomApplicationDelegate {
public:
    explicit QuitVoter(int add) : add_(add) {}
    void applicationDidFinishLaunching() override { ++launches; }
    int applicationShouldTerminateReturnedValue(int value) override { return value * 10 + add_; }
    int launches = 0;

private:
    int add_;
};

class TQTMDelegateForwarderTest : public test::TelemetryTest {
protected:
    TQTMDelegateForwarderTest()
    {
        TQTMDelegateForwarder::resetTraceBuffer();
        TQTMAppDelegateForwarder::resetSharedInstance();
    }
    ~TQTMDelegateForwarderTest() override
    {
        TQTMDelegateForwarder::flushTraceBuffer();
        TQTMAppDelegateForwarder::resetSharedInstance();
        TQTMLogger::setCurrentLogLevel(level_);
    }

    TQTMLogLevel level_ = TQTMLogger::currentLogLevel();
};

// Traces logged before the first flush are held, then written in order, followed by the stop line.
// A second flush writes nothing, and later traces are logged at once.
TEST_F(TQTMDelegateForwarderTest, TracesWaitForTheFirstFlushInOrder)
{
    TQTMLogger::setCurrentLogLevel(TQTMLogLevelVerbose);
    // Building the shared forwarder logs the enabled line, which goes into the buffer before
    // "second".
    auto forwarder = TQTMAppDelegateForwarder::sharedInstance(); // buffers the key's trace
    EXPECT_TRUE(forwarder->isEnabled());                          // the key is absent
    TQTMDelegateForwarder::addTraceBlock([] { TQTMLogDebug(kTQTMCoreLogTag, "second"); });
    EXPECT_EQ(logs.count("second"), 0u);

    TQTMDelegateForwarder::flushTraceBuffer();
    TQTMDelegateForwarder::flushTraceBuffer(); // nothing more
    TQTMDelegateForwarder::addTraceBlock([] { TQTMLogDebug(kTQTMCoreLogTag, "after"); });
    const std::vector<std::string> expected = {
        "Start buffering traces.",
        "Delegate forwarder for info.plist key 'TelemetryAppDelegateForwarderEnabled' enabled. "
        "It may use swizzling.",
        "second",
        "Stop buffering traces, flushed.",
        "after",
    };
    EXPECT_EQ(logs.messages(), expected);
}

// 1 goes through first (add 2) to give 12, then through second (add 3) to give 123. Once second is
// released, only first runs and the result is 12. Disabled, the value passes unchanged even after
// a delegate is added.
TEST_F(TQTMDelegateForwarderTest, ReturnedValuesPassFromDelegateToDelegate)
{
    auto forwarder = TQTMAppDelegateForwarder::sharedInstance();
    EXPECT_EQ(forwarder->applicationShouldTerminateReturnedValue(1), 1); // nobody listens

    auto first = std::make_shared<QuitVoter>(2);
    auto second = std::make_shared<QuitVoter>(3);
    forwarder->addDelegate(first);
    forwarder->addDelegate(second);
    EXPECT_EQ(forwarder->applicationShouldTerminateReturnedValue(1), 123);
    forwarder->applicationDidFinishLaunching();
    EXPECT_EQ(first->launches, 1);

    second.reset(); // held weakly
    EXPECT_EQ(forwarder->applicationShouldTerminateReturnedValue(1), 12);

    forwarder->setEnabled(false);
    forwarder->addDelegate(first);
    EXPECT_EQ(forwarder->applicationShouldTerminateReturnedValue(1), 1);
}

TEST_F(TQTMDelegateForwarderTest, TheEndpointComesFromTheEnvironmentWhenSet)
{
    {
        // With the variable unset, the built-in default secret is used; with it set to empty, as
        // at the end of the test, there is none.
        test::ScopedEnv secret(TQTMTelemetryEndpoint::kAppSecretVariable, nullptr);
        EXPECT_EQ(TQTMTelemetryEndpoint::appSecret(), TQTMTelemetryEndpoint::kDefaultAppSecret);
    }
    // Only http and https addresses are taken as given; another scheme or a bare name gives
    // nullopt, and an empty value gives an empty string.
    const struct {
        const char* value;
        std::optional<std::string> baseUrl;
    } urls[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://collector.example.org/base", "https://collector.example.org/base"},
        {"ftp://collector.example.org", std::nullopt}, {"file:///tmp/x", std::nullopt},
        {"collector", std::nullopt},
        {"", ""}, // no collector: logs stay on disk
    };
    // Standard error is captured over the whole loop so the test can show that only one warning
    // reaches it.
    testing::internal::CaptureStderr();
    for (const auto& c : urls) {
        // ScopedEnv restores the variable when each iteration ends, so every case starts from the
        // same environment.
        test::ScopedEnv url(TQTMTelemetryEndpoint::kBaseUrlVariable, c.value);
        EXPECT_EQ(TQTMTelemetryEndpoint::baseUrl(), c.baseUrl) << c.value;
    }
    // The terminal hears of the first refused address only, once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Sonvale: SONVALE_TELEMETRY_URL is set to \"ftp://collector.example.org\", which is no http or "
              "https URL; telemetry stays off.\n");
    EXPECT_EQ(logs.count("SONVALE_TELEMETRY_URL is set to \"ftp://collector.example.org\", which "
                         "is no http or https URL; telemetry stays off."),
              1u);
    test::ScopedEnv secret(TQTMTelemetryEndpoint::kAppSecretVariable, "");
    EXPECT_EQ(TQTMTelemetryEndpoint::appSecret(), std::nullopt);
}

} // namespace
