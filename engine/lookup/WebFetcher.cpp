#include "engine/lookup/WebFetcher.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <strings.h>

#include "engine/lookup/RequestPacer.h"

namespace sonvale::engine::lookup {
namespace {

struct Transfer {
    std::string body;
    size_t maxBytes = 0;
    const std::atomic<bool>* stop = nullptr;
    std::optional<long> retryAfter;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0; // the transfer fails
    }
    transfer->body.append(data, bytes);
    return bytes;
}

size_t readHeader(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const std::string line(data, size * count);
    constexpr char kRetryAfter[] = "retry-after:";
    if (line.size() > sizeof kRetryAfter && strncasecmp(line.c_str(), kRetryAfter, sizeof kRetryAfter - 1) == 0)
        transfer->retryAfter = std::atol(line.c_str() + sizeof kRetryAfter - 1); // seconds; a date reads as 0
    return size * count;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return *static_cast<Transfer*>(context)->stop ? 1 : 0;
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
    : pacer_(pacer), cache_(std::move(cache)), userAgent_(std::move(userAgent)), limits_(limits)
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
        const std::optional<long>& retryAfter = notes.retryAfterSeconds;
        auto pause = retryAfter && *retryAfter > 0 ? std::chrono::milliseconds(*retryAfter * 1000) : backOff;
        pacer_.holdOff(std::min(pause, limits_.longestBackOff));
        backOff = std::min(backOff * 2, limits_.longestBackOff);
    }
}

WebFetcher::Answer WebFetcher::request(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop,
                                       Notes& notes) const
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return {};
    Transfer transfer{{}, kind.maxBytes, &stop, std::nullopt, false};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, kind.followRedirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent_.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(limits_.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(limits_.transfer.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kind.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(c);
    notes.tooLarge = result == CURLE_FILESIZE_EXCEEDED || transfer.tooLarge;
    if (result != CURLE_OK)
        return {};
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    notes.retryAfterSeconds = transfer.retryAfter;
    return {status, std::move(transfer.body)};
}

} // namespace sonvale::engine::lookup
