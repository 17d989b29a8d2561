#pragma once

#include <cstdint>
#include <string>

#include "platform/system/Status.h"

namespace sonvale::engine {

// How much memory one conversion service may take (its data: heap and private mappings). A
// hostile or freak source can make FFmpeg's probing ask for gigabytes, and the services of every
// core at once would then take the machine; a bounded service fails its item instead, in words.
// The bound leaves room for the largest real case: hours of audio (decoded audio is spilled to
// disk, not held) and a cover of 64 megapixels decoded and scaled.
class ServiceMemoryBound final {
public:
    static constexpr uint64_t kDefaultBytes = uint64_t(1536) << 20;

    // Sets the calling process's bound; 0 sets none. Under a sanitizer that reserves its shadow
    // memory up front, no bound is set: every allocation would fail.
    static void apply(uint64_t bytes);
    // The bound the calling process runs under; 0 for none.
    static uint64_t current();
    // A failure of an item converted under `bytes` during which an allocation failed: the bound,
    // said as such, whatever the library that met it made of it.
    static Status explain(Status failure, uint64_t bytes, bool allocationFailed);
    static std::string words(uint64_t bytes);
};

} // namespace sonvale::engine
