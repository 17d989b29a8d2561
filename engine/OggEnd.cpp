#include "engine/OggEnd.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

namespace sonvale::engine {
namespace {

constexpr size_t kHeaderBytes = 27;
// The largest page: its header, 255 lacing values and 255 segments of 255 bytes; twice that holds
// the last complete page whatever the cut.
constexpr std::streamoff kTailBytes = 2 * (kHeaderBytes + 255 + 255 * 255);
constexpr uint8_t kEndOfStream = 0x04;

// The page checksum: CRC-32 with polynomial 0x04c11db7, not reflected, starting from 0.
uint32_t crcUpdate(uint32_t crc, const uint8_t* data, size_t size)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = r & 0x80000000u ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

// The length of the intact page at `at`, or 0 when none starts there.
size_t pageAt(const std::vector<uint8_t>& tail, size_t at)
{
    const uint8_t* p = tail.data() + at;
    const size_t left = tail.size() - at;
    if (left < kHeaderBytes || p[0] != 'O' || p[1] != 'g' || p[2] != 'g' || p[3] != 'S' || p[4] != 0)
        return 0;
    const size_t segments = p[26];
    if (left < kHeaderBytes + segments)
        return 0;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i)
        body += p[kHeaderBytes + i];
    const size_t length = kHeaderBytes + segments + body;
    if (left < length)
        return 0;
    const uint32_t stated = uint32_t(p[22]) | uint32_t(p[23]) << 8 | uint32_t(p[24]) << 16 | uint32_t(p[25]) << 24;
    // The checksum is taken with its own field as zeros.
    constexpr uint8_t kZeros[4] = {};
    uint32_t crc = crcUpdate(0, p, 22);
    crc = crcUpdate(crc, kZeros, 4);
    crc = crcUpdate(crc, p + 26, length - 26);
    return crc == stated ? length : 0;
}

} // namespace

std::optional<bool> OggEnd::lastPageEndsStream(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    const std::streamoff start = size > kTailBytes ? size - kTailBytes : 0;
    std::vector<uint8_t> tail(size_t(size - start));
    in.seekg(start);
    if (!in.read(reinterpret_cast<char*>(tail.data()), std::streamsize(tail.size())))
        return std::nullopt;
    std::optional<bool> ends;
    for (size_t at = 0; at + kHeaderBytes <= tail.size();) {
        if (const size_t length = pageAt(tail, at)) {
            ends = (tail[at + 5] & kEndOfStream) != 0;
            at += length;
        } else {
            ++at;
        }
    }
    return ends;
}

} // namespace sonvale::engine
