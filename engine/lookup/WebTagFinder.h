#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "engine/lookup/TrackFacts.h"
#include "engine/lookup/WebFetcher.h"
#include "engine/lookup/WebServiceAddresses.h"

namespace sonvale::engine::lookup {

class PreparedCovers;
class ServiceOutages;
class WebFetcher;

// Finds a track in the web tag services: the recording and release that fit what the source
// says (a MusicBrainz search) or how it sounds (an AcoustID fingerprint), that release's tags
// for the track (a MusicBrainz release lookup) and its front cover (the Cover Art Archive), at the
// size asked. Every request goes through the fetcher (cache, pacing, retries), sharing what it
// learns of failing services with the rest of the batch (`outages`, may be null), and every cover
// through the prepared covers (one decode per address). Runs on the calling thread.
class WebTagFinder final {
public:
    struct Found {
        FoundFields fields;
        std::string releaseId;
    };

    WebTagFinder(WebFetcher& fetcher, PreparedCovers& covers, WebServiceAddresses addresses,
                 ServiceOutages* outages = nullptr);

    // Nothing when the facts are too thin or no candidate fits well enough.
    std::optional<Found> byFacts(const TrackFacts& facts, const std::atomic<bool>& stop);
    // Only with a client key; tries the releases of the best results until one lists the recording.
    std::optional<Found> byFingerprint(const std::string& fingerprint, int durationSeconds,
                                       const std::atomic<bool>& stop);
    bool canFingerprint() const { return !addresses_.acoustIdKey.empty(); }
    // The image bytes (JPEG or PNG, its largest side at most `maxSize` when that is above 0), empty
    // when the release has no front cover that decodes.
    std::string frontCover(const std::string& releaseId, int maxSize, const std::atomic<bool>& stop);
    // Why a service could not be read, for the first request that failed ("MusicBrainz answered
    // too slowly"); empty while every service answered.
    const std::string& failure() const { return failure_; }

private:
    WebFetcher::Answer get(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop);
    std::optional<Found> release(const ReleaseChoice& choice, const std::atomic<bool>& stop);

    WebFetcher& fetcher_;
    PreparedCovers& covers_;
    const WebServiceAddresses addresses_;
    ServiceOutages* const outages_;
    std::string failure_;
};

} // namespace sonvale::engine::lookup
