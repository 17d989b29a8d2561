#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ByteOrder.h"

namespace sonvale::engine {

// One page of an Ogg stream as it lies in a file's bytes.
class OggPage final {
public:
    static constexpr size_t kHeaderBytes = 27;

    // The length of the page that starts at `page`, as its header states, when all of it lies
    // within `available` bytes; 0 otherwise.
    static size_t length(const uint8_t* page, size_t available);
    // The same for a page whose checksum holds; 0 for any other.
    static size_t intactLength(const uint8_t* page, size_t available);
    // The checksum a page of `length` bytes must state: CRC-32 (polynomial 0x04c11db7, not
    // reflected, from 0) over the page with its own field taken as zeros.
    static uint32_t checksum(const uint8_t* page, size_t length);

    static bool endsStream(const uint8_t* page) { return page[5] & 0x04; }
    // The stream's sample count at the end of the last packet that ends on the page; -1 when none does.
    static int64_t granule(const uint8_t* page) { return int64_t(readLittleEndian(page + 6, 8)); }
    static uint32_t serial(const uint8_t* page) { return uint32_t(readLittleEndian(page + 14, 4)); }
    static uint32_t sequence(const uint8_t* page) { return uint32_t(readLittleEndian(page + 18, 4)); }
};

} // namespace sonvale::engine
