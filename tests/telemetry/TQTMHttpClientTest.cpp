/*
 * Drives TQTMHttpClient against a LoopbackServer on this machine, using a FakeClock and a
 * ManualNetworkReachability. Retry timers fire only when a case advances the clock, and
 * connectivity changes only when a case sets the status. Each call's callback lands in a
 * Completion, which turns it into a future the case can wait on. eventually polls for effects of
 * the client's own threads. The cases cover gzip above a size threshold, server-given and back-off
 * retry delays, pausing on network loss or repeated failures, stopping on refusals, disabling with
 * deletion and URL schemes, then the status, masking and reachability helpers.
 */
#include "telemetry/TQTMHttpClient.h"

#include "platform/system/HttpTransportCurl.h"
#include "telemetry/TQTMHttpCall.h"
#include "telemetry/TQTMHttpUtil.h"

#include "tests/support/FakeClock.h"
#include "tests/support/ManualNetworkReachability.h"
#include "tests/telemetry/LoopbackServer.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <future>

using namespace sonvale;
using namespace std::chrono_literals;

namespace {

// The three callback arguments as the client passed them. Any of them may be absent, and the cases
// check which ones are.
struct Outcome {
    std::optional<std::vector<uint8_t>> data;
    std::optional<HttpResponse> response;
    std::optional<TQTMError> error;
};

// Collects the outcome of one call.
class Completion {
public:
    TQTMHttpRequestCompletionHandler handler()
    {
        // Captures this, so the Completion must outlive the call. A second callback would make
        // set_value throw std::future_error, so a doubled completion cannot pass unnoticed.
        return [this](auto data, auto response, auto error) {
            promise_.set_value({std::move(data), std::move(response), std::move(error)});
        };
    }
    Outcome wait()
    {
        // Sixty seconds is a guard against hanging, not an expected time; the fake clock drives
        // every retry delay.
        EXPECT_EQ(future_.wait_for(60s), std::future_status::ready);
        return future_.get();
    }
    // A zero-length wait only polls and leaves the value for wait() to take.
    bool isDone() const { return future_.wait_for(0s) == std::future_status::ready; }

private:
    std::promise<Outcome> promise_;
    // Declared after promise_, so promise_ is already constructed when this initializer calls
    // get_future.
    std::future<Outcome> future_ = promise_.get_future();
};

// Waits for something another thread does (a generous safety limit, not a timing).
template <class Predicate>
bool eventually(Predicate predicate)
{
    // Up to 60000 sleeps of one millisecond, about a minute, before giving up with false.
    for (int i = 0; i < 60000; ++i) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class TQTMHttpClientTest : public test::TelemetryTest {
protected:
    void goOffline()
    {
        // The client is told the state once as it starts watching: a change before that would be
        // told twice, once by the change and once by the start.
        ASSERT_TRUE(logs.waitFor("Internet connection is up."));
        network->setStatus(NetworkReachability::Status::NotReachable);
        // The pause happens on the client's own thread after the status change, so it has to be
        // polled for.
        ASSERT_TRUE(eventually([&] { return client->isPaused(); }));
    }

    test::LoopbackServer server;
    FakeClock clock;
    // Members are built in declaration order, so network and clock already exist when client is
    // created from them.
    std::shared_ptr<ManualNetworkReachability> network = std::make_shared<ManualNetworkReachability>();
    std::shared_ptr<TQTMHttpClient> client =
        TQTMHttpClient::create(std::make_unique<HttpTransportCurl>(),
                               std::make_shared<TQTM_Reachability>(network), clock);

    void post(const std::string& body, Completion& completion, bool compression = true)
    {
        // Every post goes to the server's /logs path with one Install-ID header and the default
        // retry intervals. Compression is on unless a case turns it off.
        client->sendAsyncMethodHeadersDataRetryIntervalsCompressionEnabledCompletionHandler(
            server.baseUrl() + "/logs", "POST", {{"Install-ID", "i"}},
            std::vector<uint8_t>(body.begin(), body.end()), TQTMHttpClient::defaultRetryIntervals(),
            compression, completion.handler());
    }

    // The delay the last retry message announced, in milliseconds.
    long announcedDelay()
    {
        // Scans every captured message and keeps the last match, so after a new retry it returns
        // the newest delay. std::stol stops at the space, so "retried in 2500 ms." gives 2500.
        // last_ stays -1 until a match is seen and otherwise keeps the previous value.
        const std::string marker = "it will be retried in ";
        for (const std::string& message : logs.messages())
            if (const size_t at = message.find(marker); at != std::string::npos)
                last_ = std::stol(message.substr(at + marker.size()));
        return last_;
    }
    long last_ = -1;
};

} // namespace

TEST_F(TQTMHttpClientTest, BodiesAreGzippedFrom1400BytesAndTypedAsJson)
{
    // 1399 bytes must go out as they are and 1400 compressed, which pins the threshold at exactly
    // 1400.
    for (const size_t size : {size_t{1399}, size_t{1400}}) {
        Completion completion;
        post(std::string(size, 'a'), completion);
        const Outcome outcome = completion.wait();
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->statusCode, 200);
        EXPECT_FALSE(outcome.error);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].hasHeader("Content-Encoding"));
    EXPECT_EQ(requests[0].body, std::string(1399, 'a'));
    EXPECT_EQ(requests[1].header("Content-Encoding"), "gzip");
    // 1400 identical bytes compress well, so the length on the wire falls below 1400 while the
    // inflated body equals the original.
    EXPECT_LT(std::stoul(requests[1].header("Content-Length")), 1400u); // as sent
    EXPECT_EQ(requests[1].body, std::string(1400, 'a'));                 // as inflated
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Install-ID"), "i");
        // No cookies go along with these requests.
        EXPECT_FALSE(request.hasHeader("Cookie"));
    }
}

TEST_F(TQTMHttpClientTest, TheServersRetryDelayIsHonouredAndCounted)
{
    // Queued answers are used one per request, in order. Once they run out the server answers 200,
    // which is what the retry gets here.
    server.answerWith({503, "", "text/plain", {{"x-retry-after-ms", "2500"}}});
    Completion completion;
    post("{}", completion);
    ASSERT_TRUE(server.waitForRequests(1));
    // Advancing the clock before the retry timer is registered would fire nothing, so first wait
    // for exactly one pending timer.
    ASSERT_TRUE(eventually([&] { return clock.pendingTimerCount() == 1; }));
    EXPECT_EQ(logs.count("Call attempt #0 failed with status code: 503, it will be retried in 2500 ms."),
              1u);
    // One millisecond short of the announced 2500, no second request may have gone out; the next
    // millisecond releases it.
    clock.advance(2499ms);
    EXPECT_EQ(server.requestCount(), 1u);
    clock.advance(1ms);
    const Outcome outcome = completion.wait();
    EXPECT_EQ(server.requestCount(), 2u);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
}

TEST_F(TQTMHttpClientTest, RecoverableAnswersBackOffInGrowingWindowsThenPauseTheClient)
{
    for (int i = 0; i < 4; ++i)
        server.answerWith({503, "busy", "text/plain", {}});
    Completion completion;
    post("{}", completion);
    // Each retry delay is drawn somewhere inside its window (5–10 s, 150–300 s, 600–1200 s). So
    // the case reads the announced value and advances by exactly that much.
    const std::pair<long, long> windows[] = {{5000, 10000}, {150000, 300000}, {600000, 1200000}};
    for (size_t attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(server.waitForRequests(attempt + 1));
        ASSERT_TRUE(eventually([&] { return clock.pendingTimerCount() == 1; }));
        const long delay = announcedDelay();
        EXPECT_GE(delay, windows[attempt].first) << attempt;
        EXPECT_LT(delay, windows[attempt].second) << attempt;
        clock.advance(std::chrono::milliseconds(delay));
    }
    // With all three retries used, the fourth 503 ends the call as a response with no error, and
    // the client pauses.
    const Outcome outcome = completion.wait();
    EXPECT_EQ(server.requestCount(), 4u);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 503);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(client->isPaused());

    Completion waiting;
    post("{}", waiting); // paused: kept, not sent
    EXPECT_EQ(client->pendingCallCount(), 1u);
    network->setStatus(NetworkReachability::Status::Reachable); // "up" resumes
    const Outcome sent = waiting.wait();
    ASSERT_TRUE(sent.response);
    EXPECT_EQ(sent.response->statusCode, 200);
}

TEST_F(TQTMHttpClientTest, ARefusedRequestEndsAloneAndTheClientGoesOn)
{
    // 400 is not recoverable, so that one call ends at once with the response and is not retried.
    server.answerWith({400, "bad", "text/plain", {}});
    Completion refused;
    post("{\"bad\":1}", refused);
    const Outcome outcome = refused.wait();
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 400);
    EXPECT_FALSE(outcome.error);
    // Unlike 401 and 403 below, a 400 leaves the client enabled for later calls.
    EXPECT_TRUE(client->isEnabled());

    Completion next;
    post("{}", next);
    EXPECT_EQ(next.wait().response->statusCode, 200);
}

// A refusal of the client itself (its secret or rights) would meet every later request: the
// client stops, what else waits ends as cancelled, and nothing more reaches the server.
TEST_F(TQTMHttpClientTest, AnAnswerThatRefusesTheClientStopsIt)
{
    for (const long status : {401L, 403L}) {
        SCOPED_TRACE(status);
        // A new client each round, because the previous round leaves its client stopped.
        client = TQTMHttpClient::create(std::make_unique<HttpTransportCurl>(),
                                        std::make_shared<TQTM_Reachability>(network), clock);
        server.answerWith({static_cast<int>(status), "no", "text/plain", {}});
        Completion refused;
        post("{}", refused);
        const Outcome outcome = refused.wait();
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->statusCode, status);
        EXPECT_FALSE(client->isEnabled());

        const size_t requests = server.requestCount();
        Completion later;
        post("{}", later);
        const Outcome stopped = later.wait();
        ASSERT_TRUE(stopped.error);
        // Code 3 is the code a disabled client gives, with the description "The service is
        // disabled.", as the case further down shows.
        EXPECT_EQ(stopped.error->code, 3);
        // The stopped client sends nothing, so the server's request count stays where it was.
        EXPECT_EQ(server.requestCount(), requests);
    }
}

TEST_F(TQTMHttpClientTest, AnUnreachableServerIsRetriedWithBackOffNotParked)
{
    // A port that was just free: nothing listens there.
    std::string url;
    {
        test::LoopbackServer gone;
        url = gone.baseUrl();
    }
    Completion completion;
    client->sendAsyncMethodHeadersDataCompletionHandler(url + "/logs", "POST", {},
                                                        std::vector<uint8_t>{'{', '}'},
                                                        completion.handler());
    // A refused connection is logged as the internet being down, but unlike a real status change
    // it does not park the call; a retry timer is set instead.
    ASSERT_TRUE(eventually([&] { return clock.pendingTimerCount() == 1; }));
    EXPECT_EQ(logs.count("HTTP call failed with error: Internet connection is down."), 1u);
    EXPECT_GE(announcedDelay(), 5000);
    EXPECT_FALSE(completion.isDone());
    // The call stays queued, with its callback not yet run, while the timer waits.
    EXPECT_EQ(client->pendingCallCount(), 1u);
}

TEST_F(TQTMHttpClientTest, TheNetworkGoingDownPausesAndComingBackSends)
{
    goOffline();
    Completion completion;
    post("{}", completion);
    // While the client is paused the call is held, not sent.
    EXPECT_EQ(server.requestCount(), 0u);
    network->setStatus(NetworkReachability::Status::Reachable);
    EXPECT_EQ(completion.wait().response->statusCode, 200);
    // Exactly one of each message confirms a single pause and a single resume for the one down/up
    // cycle.
    EXPECT_EQ(logs.count("Internet connection is down."), 1u);
    EXPECT_EQ(logs.count("Pause HTTP client."), 1u);
    EXPECT_EQ(logs.count("Resume HTTP client."), 1u);
}

TEST_F(TQTMHttpClientTest, DisablingWithDeletionCancelsWhatWaitsAndRefusesWhatComes)
{
    goOffline();
    Completion waiting;
    post("{}", waiting);
    // Disabling with deletion ends the held call at once with code 2, "The operation was
    // canceled.", instead of sending it later.
    client->setEnabledAndDeleteDataOnDisabled(false, true);
    const Outcome cancelled = waiting.wait();
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->code, 2);
    EXPECT_EQ(cancelled.error->description, "The operation was canceled.");

    Completion refused;
    post("{}", refused);
    const Outcome outcome = refused.wait();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 3);
    EXPECT_EQ(outcome.error->description, "The service is disabled.");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(TQTMHttpClientTest, OnlyHttpAndHttpsAreSpoken)
{
    Completion completion;
    // A file: URL is refused with kUnsupportedURL and comes back with no response.
    client->sendAsyncMethodHeadersDataCompletionHandler("file:///etc/passwd", "GET", {}, std::nullopt,
                                                        completion.handler());
    const Outcome outcome = completion.wait();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, HttpError::kUnsupportedURL);
    EXPECT_FALSE(outcome.response);
}

TEST(TQTMHttpUtilTest, StatusesAndSecretsAreClassifiedAndMasked)
{
    // Recoverable statuses are 0, 408, 429 and the 5xx range; 2xx and the other 4xx statuses are
    // not. Success ends at 299.
    for (const long status : {0L, 408L, 429L, 500L, 503L, 599L})
        EXPECT_TRUE(TQTMHttpUtil::isRecoverableError(status)) << status;
    for (const long status : {200L, 400L, 401L, 404L, 499L})
        EXPECT_FALSE(TQTMHttpUtil::isRecoverableError(status)) << status;
    EXPECT_TRUE(TQTMHttpUtil::isSuccessStatusCode(299));
    EXPECT_FALSE(TQTMHttpUtil::isSuccessStatusCode(300));

    const std::string secret = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
    // A 36-character secret keeps only its last 8 characters, so the result is 28 stars followed
    // by those 8.
    EXPECT_EQ(TQTMHttpUtil::hideSecret(secret), std::string(28, '*') + "2a3b4c5d");
    // A value shorter than 8 characters is starred whole with its length kept, so 3 characters
    // give 3 stars.
    EXPECT_EQ(TQTMHttpUtil::hideSecret("abc"), "***");
    // Every occurrence inside a longer string is masked the same way, and the text around it is
    // left as it is.
    EXPECT_EQ(TQTMHttpUtil::hideSecretInStringSecret("x" + secret + "y" + secret, secret),
              "x" + TQTMHttpUtil::hideSecret(secret) + "y" + TQTMHttpUtil::hideSecret(secret));
}

TEST(TQTMReachabilityTest, FlagsGiveTheStatusAndStartingPostsOnce)
{
    using R = TQTM_Reachability;
    EXPECT_EQ(R::networkStatusForFlags(R::kFlagReachable), 1);
    // Reachable but needing a connection counts as not reachable, unless the connection comes on
    // traffic and needs no intervention.
    EXPECT_EQ(R::networkStatusForFlags(R::kFlagReachable | R::kFlagConnectionRequired), 0);
    EXPECT_EQ(R::networkStatusForFlags(R::kFlagReachable | R::kFlagConnectionRequired |
                                       R::kFlagConnectionOnTraffic),
              1);
    EXPECT_EQ(R::networkStatusForFlags(R::kFlagReachable | R::kFlagConnectionRequired |
                                       R::kFlagConnectionOnTraffic | R::kFlagInterventionRequired),
              0);
    EXPECT_EQ(R::networkStatusForFlags(0), 0);

    auto network = std::make_shared<ManualNetworkReachability>();
    R reachability(network);
    std::promise<int> first;
    // set_value would throw on a second call, so this also holds the observer to a single
    // notification.
    reachability.addObserver([&](R& sender) { first.set_value(sender.currentReachabilityStatus()); });
    reachability.startNotifier();
    // startNotifier posts the current status at once, and the manual source starts out reachable,
    // which is status 1.
    EXPECT_EQ(first.get_future().get(), 1);
}

TEST(NetworkReachabilityNetlinkTest, TheMachinesMonitorAnswersAndLetsListenersGo)
{
    // Whatever the machine's routes, the monitor answers (unknown counts as reachable) and a
    // listener can come and go.
    const auto monitor = NetworkReachability::internet();
    const NetworkReachability::Status status = monitor->currentStatus();
    EXPECT_TRUE(status == NetworkReachability::Status::Reachable ||
                status == NetworkReachability::Status::NotReachable);
    const auto id = monitor->addListener([] {});
    monitor->removeListener(id);
    // internet() hands back the same shared monitor on each call.
    EXPECT_EQ(NetworkReachability::internet(), monitor);
}
