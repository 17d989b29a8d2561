#pragma once

#include <cstdint>

namespace sonvale::engine {

// Unsigned integers of `size` bytes (at most 8) as file formats store them.
inline uint64_t readBigEndian(const unsigned char* bytes, int size)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | bytes[i];
    return value;
}

inline uint64_t readLittleEndian(const unsigned char* bytes, int size)
{
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

inline void writeBigEndian(unsigned char* bytes, int size, uint64_t value)
{
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<unsigned char>(value);
}

} // namespace sonvale::engine
