#include "engine/lookup/WebFetcher.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <memory>

#include "engine/lookup/RequestPacer.h"
#include "engine/lookup/ServiceOutages.h"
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

bool looksLikeAPage(const std::string& body)
{
    const size_t first = body.find_first_not_of(" \t\r\n");
    return first != std::string::npos && body[first] == '<';
}

// Why an attempt gave no answer that reads, said of its service; empty when the service answered
// (found or none) or the attempt was stopped.
std::string failureOf(const AnswerKind& kind, const WebFetcher::Answer& answer, std::optional<int> error,
                      bool unreadable)
{
    const std::string service = *kind.service ? kind.service : "the tag service";
    if (unreadable)
        return service + (looksLikeAPage(answer.body) ? " sent a web page instead of its answer"
                                                      : " sent an answer that could not be read");
    const long status = answer.status;
    if (error == HttpError::kTooManyRedirects || (status >= 300 && status < 400))
        return service + (kind.followRedirects ? " redirected in circles" : " redirected the request instead of answering");
    if (error == HttpError::kTimedOut || error == HttpError::kTooSlow)
        return service + " answered too slowly";
    if (error == HttpError::kTooLarge)
        return service + " sent an answer too large to read";
    if (status == 200 || status == 404 || error == HttpError::kCancelled)
        return {};
    if (status == 503)
        return service + " stayed busy";
    if (status != 0)
        return service + " answered HTTP " + std::to_string(status);
    return service + " could not be reached";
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

WebFetcher::Answer WebFetcher::get(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop,
                                   ServiceOutages* outages)
{
    for (;;) {
        if (std::optional<Answer> answer = kept(url, kind))
            return std::move(*answer);
        std::unique_lock lock(mutex_);
        if (tooLarge_.contains(url))
            return {0, {}, failureOf(kind, {}, HttpError::kTooLarge, false)};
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
                answer = fetch(url, kind, stop, outages);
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

WebFetcher::Answer WebFetcher::fetch(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop,
                                     ServiceOutages* outages)
{
    // What the batch learns from how an attempt ended. A busy service that says when to come back
    // answered: it is no outage, however long it stays busy.
    const auto learn = [&](const Answer& answer, const Notes& notes, bool unreadable) {
        std::string failure = failureOf(kind, answer, notes.error, unreadable);
        const bool servicesOwn = answer.status == 503 && notes.retryAfterGiven;
        if (outages && !stop)
            outages->note(kind.service, url, servicesOwn ? std::string() : failure, unreadable);
        return failure;
    };
    const auto ended = [&](Answer answer, const Notes& notes, bool unreadable) {
        answer.failure = learn(answer, notes, unreadable);
        if (unreadable)
            answer = {0, {}, std::move(answer.failure)};
        return answer;
    };
    auto backOff = limits_.firstBackOff;
    int retried = 0;                       // after 503s that named no pause
    std::chrono::milliseconds busyWait{0}; // after those that did
    for (;;) {
        if (!pacer_.waitTurn(stop))
            return {};
        bool sent = false;
        const TurnEnd turnEnd{pacer_, sent};
        if (std::optional<Answer> answer = kept(url, kind))
            return std::move(*answer);
        if (outages)
            if (std::string refusal = outages->refusal(kind.service, url); !refusal.empty())
                return {0, {}, std::move(refusal)};
        sent = true;
        Notes notes;
        Answer answer = request(url, kind, stop, notes);
        if (notes.tooLarge) {
            std::lock_guard lock(mutex_);
            tooLarge_.insert(url);
        }
        if (answer.status == 200 && !readable(kind, answer.body))
            return ended(std::move(answer), notes, true);
        if (answer.status == 200 || answer.status == 404) {
            cache_.store(url, {answer.status, answer.body});
            return ended(std::move(answer), notes, false);
        }
        if (answer.status != 503)
            return ended(std::move(answer), notes, false);
        const std::optional<std::chrono::seconds>& asked = notes.retryAfter;
        auto pause = backOff;
        // Compared in seconds, so that no count the service names overflows in milliseconds.
        if (asked && *asked > std::chrono::seconds::zero())
            pause = *asked < std::chrono::ceil<std::chrono::seconds>(limits_.longestBackOff)
                        ? std::chrono::milliseconds(*asked)
                        : limits_.longestBackOff;
        pause = std::min(pause, limits_.longestBackOff);
        const bool waitedEnough =
            notes.retryAfterGiven ? busyWait + pause > limits_.longestBusyWait : retried == limits_.retries;
        if (waitedEnough)
            return ended(std::move(answer), notes, false);
        learn(answer, notes, false);
        if (notes.retryAfterGiven)
            busyWait += pause;
        else
            ++retried;
        pacer_.holdOff(pause);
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
    if (result.error)
        notes.error = result.error->code;
    if (!result.response)
        return {};
    notes.retryAfterGiven = result.response->header("Retry-After").has_value();
    notes.retryAfter = retryAfter(*result.response);
    return {result.response->statusCode, std::string(result.body.begin(), result.body.end())};
}

} // namespace sonvale::engine::lookup
