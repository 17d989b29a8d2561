#pragma once

#include <string>
#include <vector>

#include "engine/lookup/TrackFacts.h"

namespace sonvale::engine::lookup {

// The fingerprint lookup of the AcoustID web service (JSON): the query for a Chromaprint
// fingerprint of the first minutes of a source, and the recordings it matched with their
// releases, best first; only results the service is sure of (kThreshold of its 0..1 score).
class AcoustIdAnswer final {
public:
    static constexpr double kThreshold = 0.8;

    // `key`: the client key this application was given by the service.
    static std::string url(const std::string& base, const std::string& key, const std::string& fingerprint,
                           int durationSeconds);
    static std::vector<ReleaseChoice> choices(const std::string& answer);
};

} // namespace sonvale::engine::lookup
