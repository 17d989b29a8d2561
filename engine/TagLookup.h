#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "engine/TagSet.h"

namespace sonvale::engine::lookup {
class ServiceOutages;
}

namespace sonvale::engine {

// A Chromaprint fingerprint of a source's first minutes, with the source's whole length.
struct Fingerprint {
    std::string compressed; // as the fingerprint services take it
    int durationSeconds = 0;
};

// What a lookup is asked about one item.
struct TagLookupRequest {
    std::string sourcePath;
    int maxArtworkSize = 0; // the batch's largest-side limit of artwork; 0: none
    // Computes the source's fingerprint (in a conversion service), only when the lookup asks for
    // it; null or nothing: the item has none.
    std::function<std::optional<Fingerprint>()> fingerprint;
    // What the result will carry before the lookup: the source's tags when they are transferred (a
    // CUE track's own over its image's) and those of its names. The lookup fills what these lack.
    TagSet known;
    // The source's own tags and those of its names, whether or not the result carries them: the
    // lookup searches by these where `known` is silent, so that a source whose tags are not
    // transferred is still found. Nothing of them is answered.
    TagSet searchKeys;
    // What the items of the item's batch learn together about failing services; null: nothing.
    lookup::ServiceOutages* outages = nullptr;
};

struct TagLookupAnswer {
    TagSet tags; // what the known tags lack and the services know
    // Why a service could not be read, when that left something missing ("MusicBrainz answered
    // too slowly"); empty otherwise.
    std::string failure;
};

// A service that finds the tags a source lacks (an online music database). The converter asks it
// for every item when the batch loads tags from the network, with the item in status 7 (loading
// tags); what it answers fills only the tags the request's known tags lack. Called on converter worker threads,
// several at once; returns soon after `stop` is set.
class TagLookup {
public:
    virtual ~TagLookup() = default;
    virtual TagLookupAnswer lookUp(const TagLookupRequest& request, const std::atomic<bool>& stop) = 0;
};

} // namespace sonvale::engine
