/*
 * Parses a four-byte MPEG audio frame header. It checks the sync bits and rejects codes that give
 * no frame length. It then looks up the bit rate and sample rate to derive the frame's byte length
 * and samples per channel, and keeps the header bits that stay the same across a stream.
 */
#include "engine/Mp3FrameHeader.h"

namespace sonvale::engine {

std::optional<Mp3FrameHeader> Mp3FrameHeader::at(const uint8_t* p)
{
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return std::nullopt;
    const int version = (p[1] >> 3) & 3; // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int bitRateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // These are the reserved version and layer codes, free format (bit rate index 0), bit rate
    // index 15 and rate index 3; rejecting them keeps the lookups below in range.
    if (version == 1 || layer == 4 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static constexpr int kBitRates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int bitRate = kBitRates[mpeg1 ? 0 : 1][layer - 1][bitRateIndex] * 1000;
    // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it, so rate index 0 gives 22050 or 11025
    // Hz.
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int padding = (p[2] >> 1) & 1;
    Mp3FrameHeader header;
    // Protection, bit rate and padding bits may differ between frames, so they are masked out.
    header.fixed = uint32_t(p[1] & 0xfe) << 8 | (p[2] & 0x0c);
    if (layer == 1) {
        header.length = size_t((12 * bitRate / rate + padding) * 4);
        header.samples = 384;
    } else {
        const bool halfFrame = layer == 3 && !mpeg1;
        // For example, MPEG-1 layer III at index 9 (128 kbps) and 44100 Hz without padding gives
        // 144 * 128000 / 44100 = 417 bytes, truncated.
        header.length = size_t((halfFrame ? 72 : 144) * bitRate / rate + padding);
        header.samples = halfFrame ? 576 : 1152;
    }
    return header;
}

} // namespace sonvale::engine
