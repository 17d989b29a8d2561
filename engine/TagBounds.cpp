#include "engine/TagBounds.h"

#include <array>
#include <cstring>
#include <fstream>

#include "engine/ByteOrder.h"

namespace sonvale::engine {
namespace {

constexpr uint64_t kId3HeaderBytes = 10;  // and as many for the footer of a tag that has one
constexpr uint64_t kId3v1Bytes = 128;
constexpr uint64_t kApeFooterBytes = 32;  // and as many for its header
constexpr uint64_t kLyricsEndBytes = 15;  // six digits of size and "LYRICS200"

uint64_t syncsafe(const unsigned char* bytes)
{
    return uint64_t(bytes[0] & 0x7f) << 21 | uint64_t(bytes[1] & 0x7f) << 14 | uint64_t(bytes[2] & 0x7f) << 7
           | (bytes[3] & 0x7f);
}

class Reader {
public:
    explicit Reader(const std::string& path) : in_(path, std::ios::binary) {}
    bool ok() const { return bool(in_); }

    // `count` bytes from `at` into `out`; false when the file has fewer there.
    bool read(uint64_t at, unsigned char* out, size_t count)
    {
        in_.clear();
        in_.seekg(std::streamoff(at));
        return bool(in_.read(reinterpret_cast<char*>(out), std::streamsize(count)));
    }
    bool startsWith(uint64_t at, const char* text)
    {
        std::array<unsigned char, 16> bytes{};
        const size_t count = std::strlen(text);
        return read(at, bytes.data(), count) && std::memcmp(bytes.data(), text, count) == 0;
    }

private:
    std::ifstream in_;
};

// The bytes of the tag that ends at `end`, when one does; 0 otherwise.
uint64_t tagEndingAt(Reader& in, uint64_t end)
{
    std::array<unsigned char, kApeFooterBytes> footer{};
    if (end >= kId3v1Bytes && in.startsWith(end - kId3v1Bytes, "TAG"))
        return kId3v1Bytes;
    if (end >= kApeFooterBytes && in.read(end - kApeFooterBytes, footer.data(), footer.size())
        && std::memcmp(footer.data(), "APETAGEX", 8) == 0) {
        // The size counts the items and the footer; a header, where the flags say so, comes before.
        const uint64_t size = readLittleEndian(footer.data() + 12, 4);
        const bool header = readLittleEndian(footer.data() + 20, 4) & 0x80000000u;
        const uint64_t bytes = size + (header ? kApeFooterBytes : 0);
        return bytes >= kApeFooterBytes && bytes <= end ? bytes : 0;
    }
    if (end >= kLyricsEndBytes && in.read(end - kLyricsEndBytes, footer.data(), kLyricsEndBytes)
        && std::memcmp(footer.data() + 6, "LYRICS200", 9) == 0) {
        uint64_t size = 0;
        for (int i = 0; i < 6; ++i) {
            if (footer[size_t(i)] < '0' || footer[size_t(i)] > '9')
                return 0;
            size = size * 10 + (footer[size_t(i)] - '0');
        }
        const uint64_t bytes = size + kLyricsEndBytes;
        return bytes <= end && in.startsWith(end - bytes, "LYRICSBEGIN") ? bytes : 0;
    }
    if (end >= 2 * kId3HeaderBytes && in.read(end - kId3HeaderBytes, footer.data(), kId3HeaderBytes)
        && std::memcmp(footer.data(), "3DI", 3) == 0) {
        const uint64_t bytes = syncsafe(footer.data() + 6) + 2 * kId3HeaderBytes;
        return bytes <= end && in.startsWith(end - bytes, "ID3") ? bytes : 0;
    }
    return 0;
}

} // namespace

std::optional<TagBounds> TagBounds::of(const std::string& path)
{
    Reader in(path);
    std::ifstream sized(path, std::ios::binary | std::ios::ate);
    if (!in.ok() || !sized)
        return std::nullopt;
    TagBounds bounds;
    bounds.fileSize = uint64_t(sized.tellg());
    // Taggers that add a tag in front of an old one leave both.
    std::array<unsigned char, kId3HeaderBytes> header{};
    while (in.read(bounds.audioStart, header.data(), header.size()) && std::memcmp(header.data(), "ID3", 3) == 0
           && header[3] != 0xff) {
        const bool footer = header[5] & 0x10;
        const uint64_t end = bounds.audioStart + kId3HeaderBytes + syncsafe(header.data() + 6)
                             + (footer ? kId3HeaderBytes : 0);
        bounds.startTagCut = end > bounds.fileSize;
        bounds.audioStart = std::min(end, bounds.fileSize);
    }
    bounds.audioEnd = bounds.fileSize;
    while (bounds.audioEnd > bounds.audioStart) {
        const uint64_t bytes = tagEndingAt(in, bounds.audioEnd);
        if (bytes == 0 || bytes > bounds.audioEnd - bounds.audioStart)
            break;
        bounds.audioEnd -= bytes;
    }
    return bounds;
}

} // namespace sonvale::engine
