/*
 * Walks the RIFF or RF64 chunk list of a WAV file to find where its data chunk starts and how many
 * bytes it declares, taking RF64's 64-bit size from its ds64 chunk.
 */
#include "engine/WavHeader.h"

#include <cstring>
#include <fstream>

#include "engine/ByteOrder.h"

namespace sonvale::engine {

std::optional<WavHeader::DataChunk> WavHeader::dataChunk(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    // The first 12 bytes are the RIFF or RF64 tag, a 32-bit size left unread, and the form type
    // WAVE.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(head, "RIFF", 4) != 0)
        return std::nullopt;
    std::optional<uint64_t> rf64DataBytes;
    unsigned char chunk[8];
    while (in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
        const uint64_t size = readLittleEndian(chunk + 4, 4);
        // ds64 holds the RIFF size and then the data size, 8 bytes each, so the data size sits at
        // offset 8.
        if (std::memcmp(chunk, "ds64", 4) == 0 && size >= 16) {
            unsigned char sizes[16];
            if (!in.read(reinterpret_cast<char*>(sizes), sizeof sizes))
                return std::nullopt;
            rf64DataBytes = readLittleEndian(sizes + 8, 8);
            in.seekg(std::streamoff(size - 16 + (size & 1)), std::ios::cur);
            continue;
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            const auto start = uint64_t(in.tellg());
            // In RF64, 0xFFFFFFFF defers to the size ds64 gave.
            if (rf64 && size == 0xffffffffu)
                return rf64DataBytes ? std::optional(DataChunk{start, *rf64DataBytes}) : std::nullopt;
            if (size == 0 || size == 0xffffffffu)
                return std::nullopt;
            return DataChunk{start, size};
        }
        // Chunks are padded to an even length: a 5-byte chunk takes 6.
        in.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
    }
    return std::nullopt;
}

} // namespace sonvale::engine
