#pragma once

#include <filesystem>

#include "engine/TagLookup.h"
#include "engine/lookup/PreparedCovers.h"
#include "engine/lookup/RequestPacer.h"
#include "engine/lookup/WebFetcher.h"

namespace sonvale::engine {

// The converter's tag lookup: finds a source in the web tag services (MusicBrainz, the Cover Art
// Archive and, with a client key, AcoustID) by its tags (the source's own, carried over or not) or,
// when those are too thin, by its fingerprint, and answers the tags and front cover its result lacks. A source that lacks
// nothing, or offers nothing to search by, costs no request. One fetcher (and its pacer) serves
// every item the converter runs, so that items of one album share their requests; the addresses
// are read for each item (WebServiceAddresses).
struct OnlineTagLookupOptions {
    lookup::RequestPacer::Ticker ticker = lookup::RequestPacer::Ticker::real();
    lookup::FetchLimits limits;
    std::filesystem::path cacheFolder = lookup::WebCache::defaultFolder();
};

class OnlineTagLookup final : public TagLookup {
public:
    using Options = OnlineTagLookupOptions;

    OnlineTagLookup();
    explicit OnlineTagLookup(Options options);

    TagLookupAnswer lookUp(const TagLookupRequest& request, const std::atomic<bool>& stop) override;

    // Whether a lookup could add to these tags: they lack a main field or the cover, and name the
    // recording (or its album and track), or a fingerprint may be sent in their place.
    static bool couldComplete(const TagSet& tags, bool canFingerprint);
    // Whether fingerprints may be sent: a client key is configured.
    static bool fingerprintsConfigured();

private:
    const Options options_;
    lookup::RequestPacer pacer_;
    lookup::WebFetcher fetcher_;
    lookup::PreparedCovers covers_;
};

} // namespace sonvale::engine
