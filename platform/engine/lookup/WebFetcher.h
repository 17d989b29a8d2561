#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/engine/lookup/WebCache.h"

namespace sonvale::engine::lookup {

class RequestPacer;

// Fetches one address of a web tag service as a good citizen: the answer from the cache when it
// has one; else a GET in the pacer's next turn, with Sonvale's User-Agent, bounded connect and
// transfer times and a bounded body, following a few redirects (a cover image lives elsewhere).
// "503 Service Unavailable" (the services' way of saying "too fast") is retried after a growing
// pause, or the one it names, within bounds. Runs on the calling thread; ends soon after `stop`.
struct FetchLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds transfer{30'000};
    int retries = 3;                               // after the first 503
    std::chrono::milliseconds firstBackOff{2'000}; // doubled for each further one
    std::chrono::milliseconds longestBackOff{30'000};
};

class WebFetcher final {
public:
    using Limits = FetchLimits;

    struct Answer {
        long status = 0; // 0: no answer (no connection, timed out, too large, stopped)
        std::string body;
        bool found() const { return status == 200; }
    };

    WebFetcher(RequestPacer& pacer, WebCache cache, std::string userAgent, Limits limits = {});

    Answer get(const std::string& url, size_t maxBytes, const std::atomic<bool>& stop);

private:
    Answer request(const std::string& url, size_t maxBytes, const std::atomic<bool>& stop,
                   std::optional<long>& retryAfterSeconds) const;

    RequestPacer& pacer_;
    const WebCache cache_;
    const std::string userAgent_;
    const Limits limits_;
};

} // namespace sonvale::engine::lookup
