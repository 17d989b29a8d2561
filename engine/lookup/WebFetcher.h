#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "engine/lookup/WebCache.h"
#include "platform/system/HttpTransport.h"

namespace sonvale::engine::lookup {

class RequestPacer;
class ServiceOutages;

// Fetches addresses of the web tag services as a good citizen, for every item of a converter at
// once: the answer from the cache when it has a good one; else a GET in the pacer's next turn,
// with Sonvale's User-Agent, bounded connect and transfer times and a bounded body. An address is
// fetched once at a time: items that ask for it meanwhile wait for that answer and share it, and
// the cache is looked at again once the turn has come (another item or process may have filled
// it). Only answers that read well (and "there is none", 404) are kept; an address whose answer
// was too large is not asked again. "503 Service Unavailable" with a Retry-After is the service's
// own "too fast" (MusicBrainz answers so to anyone over its rate, and to everyone while it is
// overloaded): it is waited out, for the pause it names, as long as the pauses of one request add
// up to no more than `longestBusyWait`, and it is no outage. A 503 that names no pause may come
// from anything on the way (a proxy whose service is down): it is retried after a growing pause,
// `retries` times. An answer that is none says why, in words a person can read; given the batch's
// ServiceOutages, what one item learns of answers that are not the service's own (a page in place
// of its answer, no connection, silence, a bare 503) spares the others. Thread-safe; each call runs
// on its caller's thread and ends soon after `stop`.
struct FetchLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds transfer{30'000};
    int retries = 3;                               // after the first 503 that names no pause
    std::chrono::milliseconds firstBackOff{2'000}; // doubled for each further one
    std::chrono::milliseconds longestBackOff{30'000}; // of one pause, named or not
    std::chrono::milliseconds longestBusyWait{60'000}; // the pauses a busy service names, together
};

// What an address answers, and how it may be fetched.
struct AnswerKind {
    size_t maxBytes = 0;
    // Whether a found answer (200) can be read; one that cannot counts as none and is not kept.
    bool (*readable)(const std::string& body) = nullptr;
    // Redirects are followed only where the service documents them (the Cover Art Archive sends
    // its images and indexes elsewhere); anywhere else a redirect is not an answer.
    bool followRedirects = false;
    // The service as a person knows it ("MusicBrainz"), for the reason an answer is none.
    const char* service = "";
};

class WebFetcher final {
public:
    using Limits = FetchLimits;

    struct Answer {
        long status = 0; // 0: no answer (no connection, timed out, too large, unreadable, stopped)
        std::string body;
        // Why the service gave no answer that reads ("MusicBrainz answered too slowly"); empty when
        // it answered (found or none) or the fetch was stopped.
        std::string failure;
        bool found() const { return status == 200; }
    };

    WebFetcher(RequestPacer& pacer, WebCache cache, std::string userAgent, Limits limits = {});
    WebFetcher(const WebFetcher&) = delete;
    WebFetcher& operator=(const WebFetcher&) = delete;

    Answer get(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop,
               ServiceOutages* outages = nullptr);

private:
    // One address being fetched, and its answer for the items that wait for it.
    struct Pending {
        bool done = false;
        bool shared = false; // false: the fetching item was stopped; a waiting one fetches anew
        Answer answer;
    };

    // What a request learnt besides its answer.
    struct Notes {
        bool retryAfterGiven = false; // a 503 with it is the service's own "too fast"
        std::optional<std::chrono::seconds> retryAfter; // the pause it names, when a count of seconds
        bool tooLarge = false;
        std::optional<int> error; // the transport's HttpError code
    };

    std::optional<Answer> kept(const std::string& url, const AnswerKind& kind) const;
    Answer fetch(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop,
                 ServiceOutages* outages);
    Answer request(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop, Notes& notes) const;

    RequestPacer& pacer_;
    const WebCache cache_;
    const std::string userAgent_;
    const Limits limits_;
    std::mutex mutex_;
    std::condition_variable fetched_;
    std::map<std::string, std::shared_ptr<Pending>> pending_;
    // Addresses whose answer was larger than its bound: not asked again while the converter lives.
    std::set<std::string> tooLarge_;
    // One transport for every item, so that the requests of an album share their connections.
    const std::unique_ptr<HttpTransport> transport_;
};

} // namespace sonvale::engine::lookup
