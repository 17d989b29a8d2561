#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonvale {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Where a request may be sent on to by a redirect.
struct HttpRedirects {
    enum class Schemes { HttpOrHttps, HttpsOnly };

    int max = 0; // 0: a redirect is itself the answer
    Schemes schemes = Schemes::HttpOrHttps;
};

// How a request may go, chosen by its caller. The defaults are a short exchange with a service.
struct HttpPolicy {
    HttpRedirects redirects;
    uint64_t maxBodyBytes = uint64_t(16) << 20; // a larger body, announced or received, fails
    std::chrono::milliseconds connect{15'000};
    std::chrono::milliseconds transfer{60'000}; // the whole request, redirects included; 0: no bound
    // Fails a transfer slower than this many bytes a second for the stall time; 0: no bound.
    long stallBytesPerSecond = 0;
    std::chrono::seconds stallTime{0};
    // A server can keep a transfer just above the stall rate for days: over every window of this
    // length it must also deliver this rate on average; 0: no bound.
    long averageBytesPerSecond = 0;
    std::chrono::seconds averageWindow{0};
    std::string userAgent; // empty: no User-Agent header
    // Unset: the proxy the environment names (http_proxy, https_proxy, all_proxy, no_proxy);
    // empty: none; else the proxy's address.
    std::optional<std::string> proxy;
};

struct HttpResponse {
    long statusCode = 0;
    HttpHeaders headers; // as received, in order
    std::string url;     // where the answer came from, after redirects
    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// What a streaming request tells its caller as it runs, on the transport's thread. A handler
// that answers false ends the request with kRefused.
struct HttpReceiver {
    // The final answer's status and headers, before any of its body (redirects that are followed
    // are not shown).
    std::function<bool(const HttpResponse&)> headers;
    // Each piece of the body in order; with it the body is not kept in the result.
    std::function<bool(std::string_view piece)> body;
    // Body bytes received so far, and those announced (0: unknown).
    std::function<void(uint64_t received, uint64_t announced)> progress;
};

struct HttpRequest {
    std::string url;
    std::string method = "GET";
    HttpHeaders headers;
    std::vector<uint8_t> body;
    HttpPolicy policy;
    HttpReceiver receiver;
};

// Transport failures, with codes in one domain so callers can tell their kinds apart.
struct HttpError {
    static constexpr const char* kDomain = "sonvale.http";
    static constexpr int kCancelled = -999;
    static constexpr int kUnknown = -1;
    static constexpr int kTimedOut = -1001; // connect, transfer or stall bound
    static constexpr int kUnsupportedURL = -1002;
    static constexpr int kNetworkConnectionLost = -1005;
    static constexpr int kTooManyRedirects = -1007;
    static constexpr int kNotConnectedToInternet = -1009;
    static constexpr int kTooLarge = -1103;
    static constexpr int kSecureConnectionFailed = -1200;
    // The transport's own.
    static constexpr int kTooSlow = -2001; // below the average rate over a window
    static constexpr int kRefused = -2002; // a receiver's handler ended the request

    std::string domain = kDomain;
    int code = kUnknown;
    std::string description;
};

// The outcome of one request: a response with its body, or an error.
struct HttpResult {
    std::optional<HttpResponse> response;
    std::vector<uint8_t> body;
    std::optional<HttpError> error;
};

// Sends HTTP requests (http and https only, no cookies), each under its own policy. Completions
// run on the transport's own thread, once per request, also when a request is cancelled. Safe from
// any thread.
class HttpTransport {
public:
    using Completion = std::function<void(HttpResult)>;
    using RequestId = uint64_t;
    // Asked on the waiting thread about every 100 ms while `send` waits; false cancels the request.
    using KeepWaiting = std::function<bool()>;

    virtual ~HttpTransport() = default;

    virtual RequestId start(HttpRequest request, Completion completion) = 0;
    // Ends that request, which completes with kCancelled unless it has completed already.
    virtual void cancel(RequestId request) = 0;
    // Ends every request in flight; each completes with kCancelled.
    virtual void cancelAll() = 0;

    // Starts the request and waits for its outcome on the calling thread.
    HttpResult send(HttpRequest request, const KeepWaiting& keepWaiting = {});
};

} // namespace sonvale
