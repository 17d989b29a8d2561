/*
 * Patches an AIFF file in place so that its CHAN chunk names the speakers by a channel bitmap.
 * writeBitmap checks the FORM header, walks chunk headers by their sizes to the first CHAN chunk
 * and overwrites the first 8 bytes of its data; the file's length never changes.
 */
#include "engine/AiffChannelChunk.h"

#include <array>
#include <cstring>
#include <fstream>

#include "engine/ByteOrder.h"

namespace sonvale::engine {
namespace {

// The layout tag telling readers that the bitmap field holds the layout.
constexpr uint32_t kUseChannelBitmap = 0x10000;
constexpr uint64_t kBitmapBits = 0x40000; // the speakers a bitmap can name

} // namespace

Status AiffChannelChunk::writeBitmap(const std::string& path, uint64_t channelMask)
{
    // A mask of 0, or one with any bit at or above bit 18, leaves the file untouched and still
    // succeeds.
    if (channelMask == 0 || channelMask >= kBitmapBits)
        return Status::success();
    // Opened for both reading and writing, which neither truncates nor creates the file.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    std::array<unsigned char, 12> form{};
    // Reads the 12-byte form header but checks only its "FORM" id.
    if (!file.read(reinterpret_cast<char*>(form.data()), form.size()) || std::memcmp(form.data(), "FORM", 4) != 0)
        return Status::failure("cannot read the AIFF result's header");
    // Chunks follow the form header: an id, a big-endian size and the data, padded to an even size.
    std::array<unsigned char, 8> header{};
    while (file.read(reinterpret_cast<char*>(header.data()), header.size())) {
        const uint32_t size = uint32_t(readBigEndian(header.data() + 4, 4));
        if (std::memcmp(header.data(), "CHAN", 4) != 0) {
            // Skips the data plus its pad byte, so a size of 5 skips 6 bytes.
            file.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
            continue;
        }
        // A CHAN chunk shorter than 12 bytes is left as it is, and the call still succeeds.
        if (size < 12)
            break;
        std::array<unsigned char, 8> layout{};
        // Only the tag and the bitmap are written; the rest of the chunk is left as found.
        writeBigEndian(layout.data(), 4, kUseChannelBitmap);
        writeBigEndian(layout.data() + 4, 4, uint32_t(channelMask));
        // File streams need a seek between a read and a write; this one puts the write at the
        // start of the chunk's data.
        file.seekp(file.tellg());
        if (!file.write(reinterpret_cast<const char*>(layout.data()), layout.size()).flush())
            return Status::failure("cannot write the AIFF result's speakers");
        return Status::success();
    }
    // Reaching the end of the file without a CHAN chunk leaves it unchanged and counts as success.
    return Status::success();
}

} // namespace sonvale::engine
