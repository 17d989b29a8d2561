/*
 * Measures and verifies Ogg pages in raw bytes. `length` adds the lacing values after the 27-byte
 * header. `checksum` runs a table-driven, non-reflected CRC-32, and `intactLength` accepts a page
 * only when it fits and matches its stored checksum.
 */
#include "engine/OggPage.h"

#include <array>
#include <cstring>

namespace sonvale::engine {
namespace {

uint32_t crcUpdate(uint32_t crc, const uint8_t* data, size_t size)
{
    // Built once, on first use: entry i is the CRC of byte i shifted into the register's top.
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

} // namespace

uint32_t OggPage::checksum(const uint8_t* page, size_t length)
{
    constexpr uint8_t kZeros[4] = {};
    uint32_t crc = crcUpdate(0, page, 22);
    // Bytes 22 to 25 hold the stored checksum, so zeros are fed in their place; `length` must be
    // at least 26.
    crc = crcUpdate(crc, kZeros, 4);
    return crcUpdate(crc, page + 26, length - 26);
}

size_t OggPage::length(const uint8_t* page, size_t available)
{
    // The capture pattern "OggS", then version 0.
    if (available < kHeaderBytes || std::memcmp(page, "OggS", 5) != 0)
        return 0;
    const size_t segments = page[26];
    if (available < kHeaderBytes + segments)
        return 0;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i)
        body += page[kHeaderBytes + i];
    const size_t length = kHeaderBytes + segments + body;
    // For example, two segments of 255 and 10 bytes give 27 + 2 + 265 = 294 bytes.
    return available < length ? 0 : length;
}

size_t OggPage::intactLength(const uint8_t* page, size_t available)
{
    const size_t whole = length(page, available);
    return whole && checksum(page, whole) == uint32_t(readLittleEndian(page + 22, 4)) ? whole : 0;
}

} // namespace sonvale::engine
