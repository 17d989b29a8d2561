#include "engine/OggEnd.h"

#include <cstdint>
#include <vector>

#include "engine/FileTail.h"
#include "engine/OggPage.h"

namespace sonvale::engine {
namespace {

// The largest page: its header, 255 lacing values and 255 segments of 255 bytes; twice that holds
// the last complete page whatever the cut.
constexpr int64_t kTailBytes = 2 * (OggPage::kHeaderBytes + 255 + 255 * 255);

} // namespace

std::optional<bool> OggEnd::lastPageEndsStream(const std::string& path)
{
    const std::optional<std::vector<uint8_t>> read = fileTail(path, kTailBytes);
    if (!read)
        return std::nullopt;
    const std::vector<uint8_t>& tail = *read;
    std::optional<bool> ends;
    for (size_t at = 0; at + OggPage::kHeaderBytes <= tail.size();) {
        if (const size_t length = OggPage::intactLength(tail.data() + at, tail.size() - at)) {
            ends = OggPage::endsStream(tail.data() + at);
            at += length;
        } else {
            ++at;
        }
    }
    return ends;
}

} // namespace sonvale::engine
