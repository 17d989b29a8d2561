#include "engine/OggEnd.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/FileTail.h"
#include "engine/OggPage.h"

namespace sonvale::engine {
namespace {

// The largest page: its header, 255 lacing values and 255 segments of 255 bytes; twice that holds
// the last complete page whatever the cut.
constexpr int64_t kTailBytes = 2 * (OggPage::kHeaderBytes + 255 + 255 * 255);

// Whether the `available` bytes at `at` begin a page, as far as they reach: the capture pattern
// and version 0.
bool beginsPage(const uint8_t* at, size_t available)
{
    constexpr char kCapture[] = "OggS"; // with its terminating zero, the version
    return std::memcmp(at, kCapture, std::min(available, sizeof kCapture)) == 0;
}

} // namespace

std::optional<bool> OggEnd::endsInsidePage(const std::string& path)
{
    const std::optional<std::vector<uint8_t>> read = fileTail(path, kTailBytes);
    if (!read)
        return std::nullopt;
    const std::vector<uint8_t>& tail = *read;
    std::optional<bool> inside;
    for (size_t at = 0; at < tail.size();) {
        const size_t available = tail.size() - at;
        if (const size_t length = OggPage::intactLength(tail.data() + at, available)) {
            inside = false;
            at += length;
            continue;
        }
        // After an intact page, a page whose stated length runs past the end.
        if (inside && beginsPage(tail.data() + at, available) && OggPage::length(tail.data() + at, available) == 0)
            return true;
        ++at;
    }
    return inside;
}

} // namespace sonvale::engine
