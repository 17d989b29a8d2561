#pragma once

#include <atomic>
#include <functional>

#include "engine/ItemJob.h"
#include "engine/ItemStage.h"

namespace sonvale::engine {

// Runs one item's job on the calling thread: the transcoder, then the tags (or, for a fingerprint
// job, the fingerprint alone). Used by the conversion
// service for every item and in-process by tests. On failure or stop the output file is removed.
class ItemConverter final {
public:
    // The running pass (adjusting the volume, trimming or converting) and how far it has got.
    using Progress = std::function<void(ItemStage pass, double fraction)>;

    // A lossy coder's waveform passes the peaks it was given, and the limiter's gain shapes the peaks
    // between samples a little too. Where the decoded result goes over its ceiling, the item is
    // encoded again with the ceiling lowered by as much and a margin that grows with each try (an AAC
    // coder's overshoot grows as the peaks come down), at most this often; a result still over it is
    // kept, as the nearest there is, and its status says how far over it is.
    static constexpr int kCeilingRetries = 4;

    static ItemOutcome run(const ItemJob& job, const std::atomic<bool>* stopFlag, const Progress& progress,
                           int ceilingRetries = kCeilingRetries);
};

} // namespace sonvale::engine
