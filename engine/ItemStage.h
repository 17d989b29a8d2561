#pragma once

namespace sonvale::engine {

// The step an item is in while it runs, as the converter and the conversion service report it.
// The numbers travel in the service's progress lines and are the item status codes the
// application reads.
enum class ItemStage : int {
    Opening = 1,
    AdjustingVolume = 2,
    Trimming = 3,
    Converting = 4,
    Copying = 5,
    LoadingTags = 7,
    MovingResult = 8,
    Organizing = 10,
};

} // namespace sonvale::engine
