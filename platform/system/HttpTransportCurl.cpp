/*
 * Implements HttpTransport on libcurl's multi interface. start, cancel and cancelAll only record
 * work in the shared queues under mutex_ and wake the poll. run swaps those queues out on each
 * pass and completes cancelled requests. It turns each new request into a Transfer whose prepare
 * configures an easy handle from the request's policy, performs all handles, and hands each
 * finished handle's outcome to its completion. While a handle runs, libcurl calls onHeader, onBody
 * and onProgress with the Transfer as user data. They fill result, or set failure to abort, and
 * outcome turns either into the HttpResult.
 */
#include "platform/system/HttpTransportCurl.h"

#include <curl/curl.h>

#include <limits>
#include <map>
#include <memory>

// One thread per transport drives libcurl's multi handle: it takes new requests and cancellations
// from the other threads (under mutex_, woken by curl_multi_wakeup), performs, and runs each
// request's completion once. The thread starts with the first request, so a transport that never
// sends (a telemetry client with no collector) has none, and it sleeps while nothing is in flight. Receivers' handlers run on this thread while their request is in
// flight; a request's Transfer, which their handlers touch, belongs to this thread alone.

namespace sonvale {
namespace {

// curl_global_init is not thread-safe: made once, before the first handle.
void initialiseCurlOnce()
{
    // A function-local static is initialised once even when constructors race on several threads,
    // so curl_global_init runs exactly once. Its result is discarded and not reported here.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)result;
}

// Codes not listed become kUnknown. The description starts as libcurl's generic text, which
// outcome replaces with the error buffer's text when libcurl wrote one. Example:
// CURLE_COULDNT_RESOLVE_HOST maps to kNotConnectedToInternet (-1009), so a failed name lookup
// reads the same as having no connection.
HttpError errorFor(CURLcode code)
{
    HttpError error;
    error.description = curl_easy_strerror(code);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        error.code = HttpError::kNotConnectedToInternet;
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        error.code = HttpError::kNetworkConnectionLost;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        error.code = HttpError::kTimedOut;
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        error.code = HttpError::kUnsupportedURL;
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        error.code = HttpError::kTooManyRedirects;
        break;
    case CURLE_FILESIZE_EXCEEDED:
        error.code = HttpError::kTooLarge;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        error.code = HttpError::kSecureConnectionFailed;
        break;
    default:
        error.code = HttpError::kUnknown;
        break;
    }
    return error;
}

// Errors the transport decides itself rather than libcurl: cancellation, a handle that cannot be
// made, and the bounds or handler refusals recorded in Transfer::failure.
HttpError ownError(int code, std::string description)
{
    return {HttpError::kDomain, code, std::move(description)};
}

// Shared by both cancellation paths: a queued request dropped before any handle exists, and a
// running one taken out of the multi handle. Both complete with no response and an empty body.
HttpResult cancelledResult()
{
    return {std::nullopt, {}, ownError(HttpError::kCancelled, "cancelled")};
}

// With nothing in flight the thread sleeps until curl_multi_wakeup (the poll takes no endless
// wait, so the longest it allows). While transfers run, libcurl's own timers (connect and transfer
// times, the stall bound) shorten the wait, and it is capped at a second so that the progress
// handler, which watches the average rate, is called even on a silent connection.
constexpr int kIdleWaitMs = std::numeric_limits<int>::max();
constexpr int kBusyWaitMs = 1000;

// headersEnded uses this to hide a followed redirect's headers from the receiver. Statuses outside
// these five, such as 300 or 304, are always treated as the final answer.
bool isRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether a transfer keeps up the policy's average rate: the bytes of each window, counted from
// its start.
class AverageRateWatch final {
public:
    using Clock = std::chrono::steady_clock;

    // The rate times the window, kept as a double so large products cannot overflow a long.
    // Example: 1000 bytes a second over 30 s asks for 30000 bytes per window. With a zero window
    // the target is 0, so every check passes. The first window starts at construction in prepare,
    // so connect time counts against it.
    AverageRateWatch(long bytesPerSecond, std::chrono::seconds window)
        : window_(window), bytesPerWindow_(double(bytesPerSecond) * double(window.count())),
          windowStart_(Clock::now())
    {}

    // False once a whole window has passed with fewer bytes than the rate asks for.
    bool keepsUp(curl_off_t received)
    {
        // Windows are not fixed slices of time. A window is judged only by the first call after it
        // has passed, and a passing check starts the next window at that moment from the current
        // count. Example: 30000 bytes asked per 30 s, and a call at 31 s sees 25000 bytes: 25000 <
        // 30000, so the transfer fails with kTooSlow.
        const auto now = Clock::now();
        if (now - windowStart_ < window_)
            return true;
        if (double(received - windowStartBytes_) < bytesPerWindow_)
            return false;
        windowStart_ = now;
        windowStartBytes_ = received;
        return true;
    }

private:
    const Clock::duration window_;
    const double bytesPerWindow_;
    Clock::time_point windowStart_;
    curl_off_t windowStartBytes_ = 0;
};

} // namespace

// One request in flight.
struct HttpTransportCurl::Transfer {
    RequestId id = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpRequest request;
    Completion completion;
    HttpResult result;
    // Given to libcurl as CURLOPT_ERRORBUFFER. It starts zeroed, so outcome can tell whether
    // libcurl wrote a message.
    char errorText[CURL_ERROR_SIZE] = {};
    // Body bytes accepted so far; onBody checks it against maxBodyBytes before adding each piece.
    uint64_t received = 0;
    // The last received count passed to the progress handler, so the handler is called only when
    // the count changes.
    curl_off_t reported = 0;
    // Null when the policy sets no average rate.
    std::unique_ptr<AverageRateWatch> averageRate;
    int failure = 0; // the HttpError code of a bound or a handler that ended the transfer

    ~Transfer()
    {
        curl_slist_free_all(headerList);
        if (easy)
            curl_easy_cleanup(easy);
    }

    // Sets the handle up under the request's policy; false when none can be made.
    bool prepare()
    {
        // libcurl copies the string options, but POSTFIELDS, the header list, the error buffer and
        // the callbacks' this pointer stay in this Transfer. The Transfer is heap-held through a
        // unique_ptr in run, so all of them stay valid until the handle is cleaned up in the
        // destructor.
        easy = curl_easy_init();
        if (!easy)
            return false;
        const HttpRequest& r = request;
        const HttpPolicy& policy = r.policy;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // With max 0 following is off, so a 3xx comes back as the answer. Example: with max 3, a
        // fourth redirect fails with CURLE_TOO_MANY_REDIRECTS, which maps to kTooManyRedirects.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, policy.redirects.max > 0 ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(policy.redirects.max));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                         policy.redirects.schemes == HttpRedirects::Schemes::HttpsOnly ? "https" : "http,https");
        // Stops libcurl from using signals for its timeouts, which it needs when handles run on a
        // thread other than the main one.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(policy.connect.count()));
        // libcurl treats 0 as no timeout, which matches the policy's "0: no bound".
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(policy.transfer.count()));
        if (policy.stallBytesPerSecond > 0) {
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, policy.stallBytesPerSecond);
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(policy.stallTime.count()));
        }
        if (policy.averageBytesPerSecond > 0)
            averageRate = std::make_unique<AverageRateWatch>(policy.averageBytesPerSecond, policy.averageWindow);
        // Lets libcurl refuse a body whose announced size is too large before receiving it; that
        // arrives as CURLE_FILESIZE_EXCEEDED and maps to kTooLarge. onBody enforces the same bound
        // on the bytes actually received.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(policy.maxBodyBytes));
        if (!policy.userAgent.empty())
            curl_easy_setopt(easy, CURLOPT_USERAGENT, policy.userAgent.c_str());
        // Unset leaves libcurl's own lookup of the proxy environment variables. An empty string
        // passed to CURLOPT_PROXY turns proxying off.
        if (policy.proxy)
            curl_easy_setopt(easy, CURLOPT_PROXY, policy.proxy->c_str());
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L); // a proxy's tunnel is no answer
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);

        // GET is libcurl's default. Any other method string is sent verbatim, and it also
        // overrides the POST that setting POSTFIELDS implies.
        if (r.method != "GET")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        // POST and PUT always send a body, so an empty one goes out with Content-Length: 0. A
        // DELETE with no body sets no POSTFIELDS. POSTFIELDS is not copied by libcurl and points
        // into request.body, which the Transfer owns.
        if (!r.body.empty() || r.method == "POST" || r.method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        }
        for (const auto& [name, value] : r.headers)
            headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
        // No "Expect: 100-continue" round trip, and no headers of curl's own choosing.
        headerList = curl_slist_append(headerList, "Expect:");
        headerList = curl_slist_append(headerList, "Accept:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

        // Each callback receives this Transfer as its user pointer.
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        // NOPROGRESS must be 0, or libcurl never calls the xferinfo function. The function is
        // installed only when an average rate or a progress handler needs it.
        if (averageRate || r.receiver.progress) {
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        }
        return true;
    }

    // The outcome once libcurl is done with the request.
    HttpResult outcome(CURLcode code)
    {
        // A success with no response can happen when no status line was seen; it still gets one,
        // filled from the handle. The body is empty when a body handler took the pieces.
        if (code == CURLE_OK) {
            if (!result.response)
                result.response = HttpResponse{};
            readStatusAndUrl(*result.response);
            return std::move(result);
        }
        // failure is checked before libcurl's code, because an abort from a callback reaches
        // libcurl only as CURLE_WRITE_ERROR or CURLE_ABORTED_BY_CALLBACK, which errorFor would map
        // to kUnknown.
        if (failure)
            return {std::nullopt, {}, ownError(failure, failureDescription())};
        HttpError error = errorFor(code);
        if (errorText[0])
            error.description = errorText;
        return {std::nullopt, {}, std::move(error)};
    }

private:
    // Every other failure code, in practice kRefused, gets the receiver's message.
    std::string failureDescription() const
    {
        const HttpPolicy& policy = request.policy;
        switch (failure) {
        case HttpError::kTooLarge:
            return "the body is larger than " + std::to_string(policy.maxBodyBytes) + " bytes";
        case HttpError::kTooSlow:
            return "less than " + std::to_string(policy.averageBytesPerSecond) + " bytes a second on average over " +
                   std::to_string(policy.averageWindow.count()) + " seconds";
        default:
            return "refused by its receiver";
        }
    }

    // Called at the end of each header block and again at completion, so the final call overwrites
    // earlier values with the last answer's status and URL.
    void readStatusAndUrl(HttpResponse& response) const
    {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
        const char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        response.url = url ? url : "";
    }

    // At the end of a header block: the final answer's headers go to the receiver; an interim
    // answer's, or those of a redirect that is followed, do not.
    bool headersEnded()
    {
        // Only called from onHeader after a status line has created result.response. A redirect
        // counts as followed only when following is on, the status is one of the five, and a
        // Location header came with it. A 302 without Location is the final answer and reaches the
        // receiver.
        HttpResponse& response = *result.response;
        readStatusAndUrl(response);
        const bool followed = request.policy.redirects.max > 0 && isRedirectStatus(response.statusCode) &&
                              response.header("Location");
        if (response.statusCode < 200 || followed || !request.receiver.headers)
            return true;
        if (request.receiver.headers(response))
            return true;
        // onHeader then returns 0, which makes libcurl abort the transfer.
        failure = HttpError::kRefused;
        return false;
    }

    // libcurl passes one header line per call, ending in its line break, and any return value
    // other than the line's length aborts the transfer. Lines before the first status line and
    // lines without a colon are dropped. Example: "Content-Type:  text/html\r\n" is stored as
    // ("Content-Type", "text/html"); the name is kept exactly as sent.
    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) { // each answer (after 100 Continue, a redirect) starts afresh
            transfer->result.response = HttpResponse{};
            return line.size();
        }
        if (!transfer->result.response)
            return line.size();
        if (line == "\r\n" || line == "\n")
            return transfer->headersEnded() ? line.size() : 0;
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
                value.remove_suffix(1);
            transfer->result.response->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        return line.size();
    }

    // The check comes before the count is added, so received never passes the bound and a body of
    // exactly maxBodyBytes is accepted. Example: with 10 bytes left under the bound, a 20-byte
    // piece fails with kTooLarge and is not stored.
    static size_t onBody(char* data, size_t size, size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        if (transfer->received + bytes > transfer->request.policy.maxBodyBytes) {
            transfer->failure = HttpError::kTooLarge;
            return 0; // aborts the transfer
        }
        transfer->received += bytes;
        // With a body handler the bytes are counted but never stored, so result.body stays empty.
        if (const auto& receive = transfer->request.receiver.body) {
            if (!receive(std::string_view(data, bytes))) {
                transfer->failure = HttpError::kRefused;
                return 0;
            }
            return bytes;
        }
        transfer->result.body.insert(transfer->result.body.end(), data, data + bytes);
        return bytes;
    }

    // libcurl passes download total, download now, upload total and upload now; upload figures are
    // ignored, and announced is 0 when unknown. The average rate is checked on every call,
    // including calls with no new bytes, so a silent peer is still caught. A nonzero return aborts
    // the transfer.
    static int onProgress(void* self, curl_off_t announced, curl_off_t received, curl_off_t, curl_off_t)
    {
        auto* transfer = static_cast<Transfer*>(self);
        if (transfer->averageRate && !transfer->averageRate->keepsUp(received)) {
            transfer->failure = HttpError::kTooSlow;
            return 1; // aborts the transfer
        }
        if (transfer->request.receiver.progress && received != transfer->reported) {
            transfer->reported = received;
            transfer->request.receiver.progress(uint64_t(received), uint64_t(announced));
        }
        return 0;
    }
};

// A count of 0 or less leaves libcurl's default of no per-host limit.
HttpTransportCurl::HttpTransportCurl(long maxConnectionsPerHost)
{
    initialiseCurlOnce();
    multi_ = curl_multi_init();
    if (maxConnectionsPerHost > 0)
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, maxConnectionsPerHost);
}

// stopping_ is set under the lock, so run sees it on its next swap, completes every request with
// kCancelled and returns. The wake is needed only when the thread was started. multi_ is cleaned
// up only after the join, because run uses it until then.
HttpTransportCurl::~HttpTransportCurl()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) {
        curl_multi_wakeup(multi_);
        thread_.join();
    }
    curl_multi_cleanup(multi_);
}

// Ids start at 1 and rise under mutex_, so each is unique per transport. Creating the thread under
// the same lock means two racing first calls start just one thread. The wake is sent after the
// lock is released.
HttpTransport::RequestId HttpTransportCurl::start(HttpRequest request, Completion completion)
{
    RequestId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = ++lastId_;
        incoming_.push_back({id, std::move(request), std::move(completion)});
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    curl_multi_wakeup(multi_);
    return id;
}

// Only records the id. run checks it against both the newly queued and the running requests on its
// next pass, then drops the set, so an id that has already completed, or an unknown one, has no
// effect.
void HttpTransportCurl::cancel(RequestId request)
{
    {
        std::lock_guard lock(mutex_);
        cancelled_.insert(request);
    }
    curl_multi_wakeup(multi_);
}

// run clears the flag after one pass, so a request started after that pass runs normally.
void HttpTransportCurl::cancelAll()
{
    {
        std::lock_guard lock(mutex_);
        cancelAllRequested_ = true;
    }
    curl_multi_wakeup(multi_);
}

void HttpTransportCurl::run()
{
    CURLM* multi = multi_;
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    // The handle leaves the multi handle before the completion runs, and the Transfer, with its
    // easy handle, is destroyed when finish returns. mutex_ is not held here, so a completion may
    // call start or cancel.
    const auto finish = [&](std::unique_ptr<Transfer> transfer, HttpResult result) {
        curl_multi_remove_handle(multi, transfer->easy);
        transfer->completion(std::move(result));
    };
    for (;;) {
        std::deque<Incoming> incoming;
        std::set<RequestId> cancelled;
        bool cancelAll = false;
        bool stop = false;
        {
            std::lock_guard lock(mutex_);
            // The lock is held only for the swaps; completions and libcurl's callbacks run without
            // it.
            incoming.swap(incoming_);
            cancelled.swap(cancelled_);
            cancelAll = cancelAllRequested_ || stopping_;
            cancelAllRequested_ = false;
            stop = stopping_;
        }
        for (Incoming& next : incoming) {
            if (cancelAll || cancelled.contains(next.id)) {
                next.completion(cancelledResult());
                continue;
            }
            auto transfer = std::make_unique<Transfer>();
            transfer->id = next.id;
            transfer->request = std::move(next.request);
            transfer->completion = std::move(next.completion);
            // The Transfer is destroyed at continue, freeing any handle that was partly made.
            if (!transfer->prepare()) {
                transfer->completion({std::nullopt, {}, ownError(HttpError::kUnknown, "cannot start a request")});
                continue;
            }
            curl_multi_add_handle(multi, transfer->easy);
            CURL* easy = transfer->easy;
            running.emplace(easy, std::move(transfer));
        }
        for (auto it = running.begin(); it != running.end();) {
            if (cancelAll || cancelled.contains(it->second->id)) {
                std::unique_ptr<Transfer> transfer = std::move(it->second);
                it = running.erase(it);
                finish(std::move(transfer), cancelledResult());
            } else {
                ++it;
            }
        }
        // The thread returns only after every queued and running request has completed with
        // kCancelled, so no completion is skipped.
        if (stop)
            return;

        int stillRunning = 0;
        // All of libcurl's callbacks for running transfers are called from inside this call.
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        // A message for a handle that is not in running, or one other than DONE, is skipped.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto found = running.find(message->easy_handle);
            if (found == running.end())
                continue;
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            running.erase(found);
            HttpResult result = transfer->outcome(message->data.result);
            finish(std::move(transfer), std::move(result));
        }
        // Returns on a curl_multi_wakeup from another thread, on socket activity, on a libcurl
        // timer, or at the timeout.
        curl_multi_poll(multi, nullptr, 0, running.empty() ? kIdleWaitMs : kBusyWaitMs, nullptr);
    }
}

} // namespace sonvale
