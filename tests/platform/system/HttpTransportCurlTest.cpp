/*
 * Tests HttpTransportCurl against a loopback httplib server whose routes the fixture sets up:
 * redirect chains, a redirect to ftp, bodies with and without a length, a User-Agent echo, a 404,
 * an endless body and a silent answer. released_ holds the endless and silent routes until a test
 * or TearDown sets it. Tests send through get(), send with a keep-waiting predicate, or start and
 * cancel requests that finish through a callback. One test counts thread wake-ups to show an idle
 * transport sleeps.
 */
#include "platform/system/HttpTransportCurl.h"

#include "tests/engine/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>

namespace sonvale {
namespace {

using namespace std::chrono_literals;

// Copies the body bytes into a string so answers can be compared as text.
std::string textOf(const HttpResult& result) { return {result.body.begin(), result.body.end()}; }

// The voluntary context switches of each thread of this process, by thread id: each is a wake-up.
std::map<std::string, long> wakeUpsByThread()
{
    // Reads the status file of each thread under /proc/self/task and keeps the number after the
    // colon on its voluntary_ctxt_switches line, keyed by the thread's folder name.
    std::map<std::string, long> wakeUps;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                wakeUps[task.path().filename()] = std::stol(line.substr(line.find(':') + 1));
    }
    return wakeUps;
}

class HttpTransportCurlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // /hop/N redirects N times before it answers.
        server_.http.Get(R"(/hop/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            // /hop/3 redirects to /hop/2, then /hop/1, then /hop/0, which answers: three redirects
            // in all.
            const int left = std::stoi(request.matches[1]);
            if (left == 0)
                response.set_content("arrived", "text/plain");
            else
                response.set_redirect(server_.url("/hop/" + std::to_string(left - 1)));
        });
        server_.http.Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) {
            // Its target's scheme is ftp, to test the policy's rule on schemes.
            response.set_redirect("ftp://127.0.0.1/x");
        });
        server_.http.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(std::string(std::stoul(request.matches[1]), 's'), "application/octet-stream");
        });
        server_.http.Get(R"(/unsized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const size_t size = std::stoul(request.matches[1]);
            // No Content-Length is sent: the first call (offset 0) writes all size bytes, and the
            // next call, with offset at size, ends the body.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [size](size_t offset, httplib::DataSink& sink) {
                                                      if (offset < size)
                                                          sink.write(std::string(size, 'u').data(), size);
                                                      else
                                                          sink.done();
                                                      return true;
                                                  });
        });
        server_.http.Get("/agent", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.has_header("User-Agent") ? request.get_header_value("User-Agent") : "(none)",
                                 "text/plain");
        });
        server_.http.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        // Sends a byte now and then until the test ends.
        server_.http.Get("/endless", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                // Writes a byte every 10 ms until the test releases it or the write fails because
                // the client left; returning false ends the response.
                while (!released_ && sink.write("e", 1))
                    std::this_thread::sleep_for(10ms);
                return false;
            });
        });
        // Answers only once the test ends.
        server_.http.Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
            // Holds the handler until released, so the client gets no answer before its own time
            // limit runs out.
            while (!released_)
                std::this_thread::sleep_for(10ms);
            response.set_content("late", "text/plain");
        });
        server_.start();
    }
    // Frees the endless and silent handlers so the server can stop.
    void TearDown() override { released_ = true; }

    HttpResult get(const std::string& path, HttpPolicy policy = {}, HttpReceiver receiver = {})
    {
        HttpRequest request;
        request.url = server_.url(path);
        request.policy = std::move(policy);
        request.receiver = std::move(receiver);
        return transport_.send(std::move(request));
    }

    // Members are destroyed in reverse order, so transport_ goes before the server it talks to,
    // and released_ outlives the server threads that read it.
    std::atomic<bool> released_{false};
    test::LoopbackServer server_;
    HttpTransportCurl transport_;
};

TEST_F(HttpTransportCurlTest, RedirectsAreFollowedAsFarAndOnlyWhereThePolicySays)
{
    using Schemes = HttpRedirects::Schemes;
    const struct {
        const char* name;
        std::string path;
        HttpRedirects redirects;
        long status; // 0: an error
        int error;
    } cases[] = {
        {"none: the redirect is the answer", "/hop/1", {0, Schemes::HttpOrHttps}, 302, 0},
        {"as many as allowed", "/hop/3", {3, Schemes::HttpOrHttps}, 200, 0},
        {"one too many", "/hop/4", {3, Schemes::HttpOrHttps}, 0, HttpError::kTooManyRedirects},
        {"to a scheme other than http or https", "/to-ftp", {5, Schemes::HttpOrHttps}, 0, HttpError::kUnsupportedURL},
        {"to http where only https may follow", "/hop/1", {5, Schemes::HttpsOnly}, 0, HttpError::kUnsupportedURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The designated initializer sets only the policy's redirects; every other policy field
        // keeps its default.
        const HttpResult result = get(c.path, {.redirects = c.redirects});
        if (c.status == 0) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->code, c.error);
            EXPECT_FALSE(result.response);
            continue;
        }
        ASSERT_FALSE(result.error) << result.error->description;
        EXPECT_EQ(result.response->statusCode, c.status);
        // With no redirect followed, the 302 itself is the answer, and its location header names
        // the next hop.
        if (c.status == 302)
            EXPECT_EQ(result.response->header("location"), server_.url("/hop/0"));
        else
            EXPECT_EQ(result.response->url, server_.url("/hop/0")) << "the answer says where it came from";
    }
}

// The bound holds for an announced length and for a body that never says how long it is.
TEST_F(HttpTransportCurlTest, ABodyLargerThanItsBoundFailsTheRequest)
{
    const struct {
        std::string path;
        bool fits;
    } cases[] = {{"/sized/1000", true}, {"/sized/1001", false}, {"/unsized/1000", true}, {"/unsized/1001", false}};
    for (const auto& c : cases) {
        // 1000 bytes is exactly the bound and fits; 1001 bytes exceeds it by one, whether the
        // length is announced or found only while receiving.
        const HttpResult result = get(c.path, {.maxBodyBytes = 1000});
        if (c.fits) {
            ASSERT_FALSE(result.error) << c.path;
            EXPECT_EQ(result.body.size(), 1000u) << c.path;
        } else {
            ASSERT_TRUE(result.error) << c.path;
            EXPECT_EQ(result.error->code, HttpError::kTooLarge) << c.path;
            // A request that fails keeps none of the body it had received.
            EXPECT_TRUE(result.body.empty()) << c.path;
        }
    }
}

TEST_F(HttpTransportCurlTest, TheUserAgentIsSentOnlyWhenThePolicyNamesOne)
{
    // The policy's user agent is sent as it stands; without one the request has no User-Agent
    // header, and the route answers "(none)".
    EXPECT_EQ(textOf(get("/agent", {.userAgent = "Sonvale/1.0 ( https://sonvale.example/ )"})),
              "Sonvale/1.0 ( https://sonvale.example/ )");
    EXPECT_EQ(textOf(get("/agent")), "(none)");
}

// Unset, the proxy is the one the environment names; a policy may name another, or none.
TEST_F(HttpTransportCurlTest, RequestsGoThroughTheProxyThePolicyOrTheEnvironmentNames)
{
    std::mutex mutex;
    std::vector<std::string> proxied; // the addresses it was asked for
    test::LoopbackServer proxy;
    proxy.http.set_keep_alive_max_count(1); // lets the server stop without waiting for the next request
    // A request sent through a proxy names the full target address as its path, and that is what
    // this records.
    proxy.http.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard lock(mutex);
        proxied.push_back(request.path);
        response.set_content("proxied", "text/plain");
    });
    proxy.start();
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    ::unsetenv("http_proxy");

    // The proxy named in the policy is used even when the environment names none.
    EXPECT_EQ(textOf(get("/agent", {.proxy = proxy.url("")})), "proxied");
    // No proxy in the policy or in http_proxy: the request goes straight to the server.
    EXPECT_EQ(textOf(get("/agent")), "(none)");
    ::setenv("http_proxy", proxy.url("").c_str(), 1);
    EXPECT_EQ(textOf(get("/agent")), "proxied");
    // An empty proxy in the policy overrides http_proxy and goes direct.
    EXPECT_EQ(textOf(get("/agent", {.proxy = ""})), "(none)");
    ::unsetenv("http_proxy");
    const std::lock_guard lock(mutex);
    // Only the two proxied requests reached the proxy, each naming the full address of /agent.
    EXPECT_EQ(proxied, (std::vector<std::string>{server_.url("/agent"), server_.url("/agent")}));
}

// A streaming caller sees the final answer's headers before its body, may refuse either, and
// hears how far the body has come; the body is not kept for it.
TEST_F(HttpTransportCurlTest, AReceiverSeesTheFinalHeadersFirstAndMayRefuse)
{
    std::vector<std::string> seen;
    uint64_t progress = 0;
    // Builds a receiver whose header and body callbacks note what they see and return the given
    // answers, while the progress callback keeps the latest count of bytes received.
    const auto receiver = [&](bool takeHeaders, bool takeBody) {
        return HttpReceiver{
            [&seen, takeHeaders](const HttpResponse& response) {
                seen.push_back("headers " + std::to_string(response.statusCode) + " " + response.url);
                return takeHeaders;
            },
            [&seen, takeBody](std::string_view piece) {
                seen.push_back("body " + std::string(piece));
                return takeBody;
            },
            [&progress](uint64_t received, uint64_t) { progress = received; }};
    };

    // With one redirect allowed, the receiver sees only the final 200 from /hop/0, not the 302,
    // and the result keeps no body because the receiver took it.
    HttpResult result = get("/hop/1", {.redirects = {1}}, receiver(true, true));
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(seen, (std::vector<std::string>{"headers 200 " + server_.url("/hop/0"), "body arrived"}));
    // "arrived" is 7 bytes, the last count the progress callback saw.
    EXPECT_EQ(progress, 7u);

    seen.clear();
    // Refusing the 404's headers ends the request as refused before any body reaches the receiver.
    result = get("/missing", {}, receiver(false, true));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, HttpError::kRefused);
    EXPECT_EQ(seen, std::vector<std::string>{"headers 404 " + server_.url("/missing")}) << "no body after a refusal";

    seen.clear();
    // Taking the headers but refusing the first body piece also ends as refused, after one headers
    // entry and one body entry.
    result = get("/sized/3", {}, receiver(true, false));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, HttpError::kRefused);
    EXPECT_EQ(seen.size(), 2u);
}

// Cancelling one request leaves the others of the transport running; a waiting caller that stops
// waiting cancels its own.
TEST_F(HttpTransportCurlTest, ACancelledRequestEndsAloneAndAWaitThatStopsCancels)
{
    HttpRequest request;
    request.url = server_.url("/endless");
    // Clears the transfer limit, so only cancellation ends the endless body.
    request.policy.transfer = {};
    int asked = 0;
    // The predicate returns true twice and false on its third call, and that false cancels the
    // request.
    const HttpResult stopped = transport_.send(request, [&asked] { return ++asked < 3; });
    ASSERT_TRUE(stopped.error);
    EXPECT_EQ(stopped.error->code, HttpError::kCancelled);

    std::promise<HttpResult> cancelled;
    std::promise<HttpResult> other;
    const HttpTransport::RequestId id =
        transport_.start(request, [&cancelled](HttpResult result) { cancelled.set_value(std::move(result)); });
    transport_.start(request, [&other](HttpResult result) { other.set_value(std::move(result)); });
    // Cancels only the first of two requests to the same endless route.
    transport_.cancel(id);
    const HttpResult first = cancelled.get_future().get();
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->code, HttpError::kCancelled);
    // Ends the endless body, so the other request finishes on its own with any result except
    // cancellation.
    released_ = true; // the other one ends with the server's answer
    const HttpResult second = other.get_future().get();
    EXPECT_TRUE(!second.error || second.error->code != HttpError::kCancelled);
}

// A transport that has nothing to do costs nothing: it starts no thread before its first request,
// and its thread sleeps once that request is done, until the next one wakes it.
TEST(HttpTransportCurlIdleTest, AnIdleTransportHasNoThreadOrSleepsUntilARequestComes)
{
    test::LoopbackServer server;
    server.http.set_keep_alive_max_count(1); // the server's worker goes back to sleep too
    server.http.Get("/answer", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("yes", "text/plain");
    });
    server.start();
    const auto get = [&](HttpTransport& transport) {
        HttpRequest request;
        request.url = server.url("/answer");
        return textOf(transport.send(std::move(request)));
    };

    {
        HttpTransportCurl warmUp; // the server has made its threads once it has answered
        ASSERT_EQ(get(warmUp), "yes");
    }
    // Thread ids and wake-up counts after the warm-up; a new transport must add no thread to them
    // until it sends a request.
    const auto before = wakeUpsByThread();
    HttpTransportCurl transport;
    EXPECT_EQ(wakeUpsByThread().size(), before.size()) << "a thread before the first request";

    ASSERT_EQ(get(transport), "yes");
    // Gives the transport's thread time to finish the request and go to sleep before its baseline
    // is taken.
    std::this_thread::sleep_for(200ms);
    std::map<std::string, long> transportThreads;
    // Threads missing from the earlier reading belong to the new transport.
    for (const auto& [thread, wakeUps] : wakeUpsByThread())
        if (!before.contains(thread))
            transportThreads[thread] = wakeUps;
    ASSERT_FALSE(transportThreads.empty());

    // Over 3 s an idle transport thread may wake at most once; a thread woken by a short timer
    // would add many wake-ups.
    std::this_thread::sleep_for(3s);
    long wakeUps = 0;
    for (const auto& [thread, count] : wakeUpsByThread())
        if (transportThreads.contains(thread))
            wakeUps += count - transportThreads[thread];
    EXPECT_LE(wakeUps, 1) << "an idle transport woke " << wakeUps << " times in 3 s";

    EXPECT_EQ(get(transport), "yes") << "a request after a long sleep is taken at once";
}

// The idle thread waits without a time limit, but a running transfer's own time limit still ends it.
TEST_F(HttpTransportCurlTest, ATransferTimesOutWhenTheServerNeverAnswers)
{
    // A 300 ms transfer limit against a route that holds until released; released_ is set right
    // after, so the handler can end.
    const HttpResult result = get("/silent", {.transfer = 300ms});
    released_ = true;
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, HttpError::kTimedOut);
}

} // namespace
} // namespace sonvale
