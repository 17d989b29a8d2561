#pragma once

#include <string>

#include "engine/lookup/TrackFacts.h"

namespace sonvale::engine::lookup {

// The release lookup of the MusicBrainz web service (JSON, with its media, tracks, credits, group
// and genres): the tags of one recording's track on that release. Empty when the answer is not a
// release or the recording is not on it.
class MusicBrainzRelease final {
public:
    static std::string url(const std::string& base, const std::string& releaseId);
    static FoundFields trackFields(const std::string& answer, const std::string& recordingId);
};

} // namespace sonvale::engine::lookup
