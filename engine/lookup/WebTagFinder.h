#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "engine/lookup/TrackFacts.h"
#include "engine/lookup/WebServiceAddresses.h"

namespace sonvale::engine::lookup {

class WebFetcher;

// Finds a track in the web tag services: the recording and release that fit what the source
// says (a MusicBrainz search) or how it sounds (an AcoustID fingerprint), that release's tags
// for the track (a MusicBrainz release lookup) and its front cover (the Cover Art Archive). Every
// request goes through the fetcher (cache, pacing, retries). Runs on the calling thread.
class WebTagFinder final {
public:
    struct Found {
        FoundFields fields;
        std::string releaseId;
    };

    WebTagFinder(WebFetcher& fetcher, WebServiceAddresses addresses);

    // Nothing when the facts are too thin or no candidate fits well enough.
    std::optional<Found> byFacts(const TrackFacts& facts, const std::atomic<bool>& stop);
    // Only with a client key; tries the releases of the best results until one lists the recording.
    std::optional<Found> byFingerprint(const std::string& fingerprint, int durationSeconds,
                                       const std::atomic<bool>& stop);
    bool canFingerprint() const { return !addresses_.acoustIdKey.empty(); }
    // The image bytes, empty when the release has no front cover.
    std::string frontCover(const std::string& releaseId, int maxSize, const std::atomic<bool>& stop);

private:
    std::optional<Found> release(const ReleaseChoice& choice, const std::atomic<bool>& stop);

    WebFetcher& fetcher_;
    const WebServiceAddresses addresses_;
};

} // namespace sonvale::engine::lookup
