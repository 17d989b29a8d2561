/*
 * Tests the telemetry ingestion: what it posts, when it refuses, how it masks the app secret in
 * verbose logs, how it logs responses, and how base URL changes are checked. The fixture wires an
 * HTTP client on a fake clock to a loopback server and gates the ingestion through the
 * networkAllowed flag. The send helper blocks on a promise until the completion handler fires and
 * returns its arguments as a Sent value. The verbose helper raises the logger level, and the
 * destructor restores the level saved in oldLevel_.
 */
#include "telemetry/TQTMTelemetryIngestion.h"

#include "platform/system/HttpTransportCurl.h"
#include "telemetry/TQTMHttpClient.h"
#include "telemetry/TQTMHttpUtil.h"
#include "telemetry/TQTMLogContainer.h"
#include "telemetry/TQTMStartServiceLog.h"

#include "tests/support/FakeClock.h"
#include "tests/support/ManualNetworkReachability.h"
#include "tests/telemetry/LoopbackServer.h"
#include "tests/telemetry/ModelFixtures.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <future>

using namespace sonvale;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSecret = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";

// Holds the batch id, the optional response and the optional error handed to the completion
// handler, so tests can assert on them after send returns.
struct Sent {
    std::string batchId;
    std::optional<HttpResponse> response;
    std::optional<TQTMError> error;
};

class TQTMTelemetryIngestionTest : public test::TelemetryTest {
protected:
    // Puts back the log level saved in oldLevel_, so a test that called verbose does not leave
    // verbose logging on for later tests.
    ~TQTMTelemetryIngestionTest() override { TQTMLogger::setCurrentLogLevel(oldLevel_); }

    test::LoopbackServer server;
    FakeClock clock;
    std::shared_ptr<TQTMHttpClient> client =
        TQTMHttpClient::create(std::make_unique<HttpTransportCurl>(),
                               std::make_shared<TQTM_Reachability>(
                                   std::make_shared<ManualNetworkReachability>()),
                               clock);
    // A plain bool is read by the predicate on each check, so changing it takes effect on the next
    // send.
    bool networkAllowed = true;
    std::shared_ptr<TQTMTelemetryIngestion> ingestion = TQTMTelemetryIngestion::create(
        client, server.baseUrl(), "11111111-2222-3333-4444-555555555555",
        [this] { return networkAllowed; });

    // Wraps one fixed start-service log, so the posted body is predictable.
    static std::shared_ptr<TQTMLogContainer> batch(const std::string& id)
    {
        return std::make_shared<TQTMLogContainer>(
            id, std::vector<std::shared_ptr<TQTMAbstractLog>>{test::fixedStartServiceLog()});
    }

    // The handler captures the local promise by reference and fulfils it with the callback's batch
    // id, response and error.
    Sent send(const std::shared_ptr<TQTMLogContainer>& container)
    {
        std::promise<Sent> done;
        ingestion->sendAsyncCompletionHandler(
            container, [&](const std::string& id, auto response, auto, auto error) {
                done.set_value({id, std::move(response), std::move(error)});
            });
        auto future = done.get_future();
        EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
        return future.get();
    }

    void verbose()
    {
        oldLevel_ = TQTMLogger::currentLogLevel();
        TQTMLogger::setCurrentLogLevel(TQTMLogLevelVerbose);
    }

    // The logged response payload of the last request.
    std::string loggedPayload()
    {
        // Returns the first message that begins with this marker, or "(none)", so tests that send
        // twice clear the logs in between.
        const std::string marker = "HTTP response received with status code: 200, payload:\n";
        for (const std::string& message : logs.messages())
            if (message.rfind(marker, 0) == 0)
                return message.substr(marker.size());
        return "(none)";
    }

private:
    // Set when the fixture is built and again in verbose, just before the level is raised.
    TQTMLogLevel oldLevel_ = TQTMLogger::currentLogLevel();
};

} // namespace

TEST_F(TQTMTelemetryIngestionTest, ABatchIsPostedExactlyOnceWithItsHeaders)
{
    ingestion->setAppSecret(kSecret);
    ASSERT_TRUE(ingestion->isReadyToSend());
    const auto container = batch("batch-1");
    const Sent sent = send(container);
    EXPECT_EQ(sent.batchId, "batch-1");
    ASSERT_TRUE(sent.response);
    EXPECT_EQ(sent.response->statusCode, 200);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/logs");
    // The query holds exactly one parameter, api-version=1.0.0, with nothing else appended.
    EXPECT_EQ(request.params, (std::multimap<std::string, std::string>{{"api-version", "1.0.0"}}));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Install-ID"), "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(request.header("App-Secret"), kSecret);
    // The body is exactly the container's own serialization.
    EXPECT_EQ(request.body, container->serializeLog());
}

TEST_F(TQTMTelemetryIngestionTest, NothingLeavesWithoutASecretOrWithTheNetworkForbidden)
{
    // Without a secret the ingestion is not ready: the send returns without calling the handler
    // and logs the missing-secret message once.
    EXPECT_FALSE(ingestion->isReadyToSend());
    bool called = false;
    ingestion->sendAsyncCompletionHandler(batch("b"), [&](auto&&...) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(logs.count("Telemetry ingestion is used without app secret."), 1u);

    ingestion->setAppSecret(kSecret);
    networkAllowed = false;
    EXPECT_FALSE(ingestion->isEnabled());
    // With the network forbidden, the handler is still called, with error code 3 and the same
    // batch id.
    const Sent refused = send(batch("b2"));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, 3);
    EXPECT_EQ(refused.error->description, "The service is disabled.");
    EXPECT_EQ(refused.batchId, "b2");
    EXPECT_EQ(logs.count("TQTMTelemetryIngestion is disabled."), 1u);

    // The lambda re-allows the network before sending an empty container, which fails with error
    // code 1; none of the three attempts reaches the server.
    const Sent empty = [&] {
        networkAllowed = true;
        return send(std::make_shared<TQTMLogContainer>("b3", std::vector<std::shared_ptr<TQTMAbstractLog>>{}));
    }();
    ASSERT_TRUE(empty.error);
    EXPECT_EQ(empty.error->code, 1);
    EXPECT_EQ(empty.batchId, "b3");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(TQTMTelemetryIngestionTest, TheSecretIsMaskedInLogsEvenInAMegabyteResponse)
{
    verbose();
    ingestion->setAppSecret(kSecret);
    // The 1 << 20 padding (1,048,576 'x' characters) checks that masking still happens inside a
    // megabyte-sized response payload.
    std::string body = "{\"echo\":\"" + std::string(kSecret) + "\",\"pad\":\"" +
                       std::string(1 << 20, 'x') + "\"}";
    server.answerWith({200, body, "application/json", {}});
    send(batch("b"));

    const std::string masked = TQTMHttpUtil::hideSecret(kSecret);
    // The 36-character secret is masked as 28 stars followed by its last 8 characters.
    EXPECT_EQ(masked, std::string(28, '*') + "2a3b4c5d");
    const auto messages = logs.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
        // The verbose header line lists App-Secret first, already masked, followed by the other
        // headers such as Install-ID.
        return m.rfind("Headers: App-Secret = " + masked + ", ", 0) == 0 &&
               m.find("Install-ID = 11111111-2222-3333-4444-555555555555") != std::string::npos;
    }));
    const std::string payload = loggedPayload();
    EXPECT_NE(payload.find(masked), std::string::npos);
    // No log message, header or payload contains the unmasked secret.
    for (const std::string& message : logs.messages())
        EXPECT_EQ(message.find(kSecret), std::string::npos);
}

TEST_F(TQTMTelemetryIngestionTest, ResponsesAreLoggedAsTextOrAsBinary)
{
    verbose();
    ingestion->setAppSecret(kSecret);
    server.answerWith({200, "plain words", "text/plain", {}});
    send(batch("b"));
    EXPECT_EQ(loggedPayload(), "plain words");
    // Clearing the logs lets loggedPayload find the second response rather than the first.
    logs.clear();
    // A response with an image content type is logged as "<binary>" instead of its bytes.
    server.answerWith({200, "\x89PNG", "image/png", {}});
    send(batch("b"));
    EXPECT_EQ(loggedPayload(), "<binary>");
}

TEST_F(TQTMTelemetryIngestionTest, TheBaseUrlMovesTheServiceAndKeepsPathAndQuery)
{
    // The static builder joins the base URL, the API path and the query pairs.
    EXPECT_EQ(TQTMHttpIngestion::buildURLWithBaseURLApiPathQueryStrings(
                  "https://in.example.com", "/logs", {{"api-version", "1.0.0"}}),
              "https://in.example.com/logs?api-version=1.0.0");
    ingestion->setBaseURL("https://other.example.org:8443");
    EXPECT_EQ(ingestion->sendURL(), "https://other.example.org:8443/logs?api-version=1.0.0");
    // Malformed input and non-HTTP schemes are rejected: the send URL stays the same, and exactly
    // one failure message names the old URL and the refused input.
    for (const char* refused : {"not a url", "ftp://files.example.com", "file:///tmp"}) {
        logs.clear();
        ingestion->setBaseURL(refused);
        EXPECT_EQ(ingestion->sendURL(), "https://other.example.org:8443/logs?api-version=1.0.0");
        EXPECT_EQ(logs.count("Failed to update HTTP URL https://other.example.org:8443/logs?"
                             "api-version=1.0.0 with " +
                             std::string(refused)),
                  1u);
    }
}
