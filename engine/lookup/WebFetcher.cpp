#include "engine/lookup/WebFetcher.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <memory>

#include "engine/lookup/RequestPacer.h"
#include "platform/system/HttpTransportCurl.h"

namespace sonvale::engine::lookup {
namespace {

// The pause a 503 asks for, in whole seconds. A date, a negative number or anything else that is
// no count of seconds asks for none, and the growing pause applies; a count too large for a number
// asks for the longest pause there is (the caller bounds it).
std::optional<std::chrono::seconds> retryAfter(const HttpResponse& response)
{
    const std::optional<std::string> value = response.header("Retry-After");
    if (!value)
        return std::nullopt;
    std::string_view text = *value;
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    text.remove_suffix(text.size() - std::min(text.find_last_not_of(" \t") + 1, text.size()));
    std::chrono::seconds::rep seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (end != text.data() + text.size() || text.empty() || text.front() == '-')
        return std::nullopt;
    return error == std::errc::result_out_of_range ? std::chrono::seconds::max() : std::chrono::seconds(seconds);
}

bool readable(const AnswerKind& kind, const std::string& body)
{
    return !kind.readable || kind.readable(body);
}

// Gives the pacer's turn back however the attempt ends.
struct TurnEnd {
    RequestPacer& pacer;
    const bool& sent;
    ~TurnEnd() { pacer.endTurn(sent); }
};

// How often an item waiting for another's answer looks at its stop flag.
constexpr std::chrono::milliseconds kStopCheck{100};

} // namespace

WebFetcher::WebFetcher(RequestPacer& pacer, WebCache cache, std::string userAgent, Limits limits)
    : pacer_(pacer), cache_(std::move(cache)), userAgent_(std::move(userAgent)), limits_(limits),
      transport_(std::make_unique<HttpTransportCurl>())
{
}

WebFetcher::Answer WebFetcher::get(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop)
{
    for (;;) {
        if (std::optional<Answer> answer = kept(url, kind))
            return std::move(*answer);
        std::unique_lock lock(mutex_);
        if (tooLarge_.contains(url))
            return {};
        auto [entry, first] = pending_.try_emplace(url);
        const std::shared_ptr<Pending> pending = first ? (entry->second = std::make_shared<Pending>()) : entry->second;
        if (first) {
            lock.unlock();
            // Whatever happens, the items waiting for this address are let go.
            const auto release = [&](Answer answer, bool shared) {
                {
                    std::lock_guard relock(mutex_);
                    pending->done = true;
                    pending->shared = shared;
                    pending->answer = std::move(answer);
                    pending_.erase(url);
                }
                fetched_.notify_all();
            };
            Answer answer;
            try {
                answer = fetch(url, kind, stop);
            } catch (...) {
                release({}, false);
                throw;
            }
            release(answer, !stop);
            return answer;
        }
        while (!pending->done && !stop)
            fetched_.wait_for(lock, kStopCheck);
        if (stop)
            return {};
        if (pending->shared)
            return pending->answer;
    }
}

std::optional<WebFetcher::Answer> WebFetcher::kept(const std::string& url, const AnswerKind& kind) const
{
    std::optional<WebCache::Entry> entry = cache_.find(url);
    if (!entry || (entry->status == 200 && !readable(kind, entry->body)))
        return std::nullopt;
    return Answer{entry->status, std::move(entry->body)};
}

WebFetcher::Answer WebFetcher::fetch(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop)
{
    auto backOff = limits_.firstBackOff;
    for (int attempt = 0;; ++attempt) {
        if (!pacer_.waitTurn(stop))
            return {};
        bool sent = false;
        const TurnEnd turnEnd{pacer_, sent};
        if (std::optional<Answer> answer = kept(url, kind))
            return std::move(*answer);
        sent = true;
        Notes notes;
        Answer answer = request(url, kind, stop, notes);
        if (notes.tooLarge) {
            std::lock_guard lock(mutex_);
            tooLarge_.insert(url);
        }
        if (answer.status == 200 && !readable(kind, answer.body))
            return {};
        if (answer.status == 200 || answer.status == 404) {
            cache_.store(url, {answer.status, answer.body});
            return answer;
        }
        if (answer.status != 503 || attempt == limits_.retries)
            return answer;
        const std::optional<std::chrono::seconds>& asked = notes.retryAfter;
        auto pause = backOff;
        // Compared in seconds, so that no count the service names overflows in milliseconds.
        if (asked && *asked > std::chrono::seconds::zero())
            pause = *asked < std::chrono::ceil<std::chrono::seconds>(limits_.longestBackOff)
                        ? std::chrono::milliseconds(*asked)
                        : limits_.longestBackOff;
        pacer_.holdOff(std::min(pause, limits_.longestBackOff));
        backOff = std::min(backOff * 2, limits_.longestBackOff);
    }
}

WebFetcher::Answer WebFetcher::request(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop,
                                       Notes& notes) const
{
    HttpRequest request;
    request.url = url;
    HttpPolicy& policy = request.policy;
    // Redirects only where the service documents them, to http or https; the proxy the
    // environment names.
    policy.redirects = {kind.followRedirects ? 3 : 0, HttpRedirects::Schemes::HttpOrHttps};
    policy.maxBodyBytes = kind.maxBytes;
    policy.connect = limits_.connect;
    policy.transfer = limits_.transfer;
    policy.userAgent = userAgent_;
    HttpResult result = transport_->send(std::move(request), [&stop] { return !stop; });
    notes.tooLarge = result.error && result.error->code == HttpError::kTooLarge;
    if (!result.response)
        return {};
    notes.retryAfter = retryAfter(*result.response);
    return {result.response->statusCode, std::string(result.body.begin(), result.body.end())};
}

} // namespace sonvale::engine::lookup
