#pragma once

#include <optional>
#include <string>

#include "engine/lookup/TrackFacts.h"

namespace sonvale::engine::lookup {

// The recording search of the MusicBrainz web service (JSON): the query for what a source says of
// itself (artist and title, or artist, album and track number), and the best recording and
// release of the answer that fits those facts, or none when nothing fits well enough.
class MusicBrainzSearch final {
public:
    // Empty when the facts are too thin to search by.
    static std::string url(const std::string& base, const TrackFacts& facts);
    static std::optional<ReleaseChoice> bestChoice(const std::string& answer, const TrackFacts& facts);
};

} // namespace sonvale::engine::lookup
