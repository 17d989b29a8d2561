#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sonvale::engine {

// The four-byte header of an MPEG audio frame (layers I to III, MPEG-1, 2 and 2.5).
struct Mp3FrameHeader {
    static constexpr size_t kBytes = 4;

    uint32_t fixed = 0; // the bits every frame of a stream shares: version, layer, sample rate
    size_t length = 0;  // of the whole frame, in bytes
    int samples = 0;    // per channel

    // The header at `p` (kBytes readable); none for bytes that are not one, or a free-format frame,
    // whose length no header states.
    static std::optional<Mp3FrameHeader> at(const uint8_t* p);
};

} // namespace sonvale::engine
