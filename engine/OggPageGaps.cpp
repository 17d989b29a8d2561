#include "engine/OggPageGaps.h"

#include <fstream>
#include <map>

#include "engine/OggPage.h"

namespace sonvale::engine {
namespace {

// The largest page: its header, 255 lacing values and 255 segments of 255 bytes.
constexpr size_t kLargestPage = OggPage::kHeaderBytes + 255 + 255 * 255;
constexpr size_t kReadBytes = 1 << 20;

} // namespace

std::vector<int64_t> OggPageGaps::find(const std::string& path)
{
    std::vector<int64_t> gaps;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return gaps;
    std::map<uint32_t, uint32_t> lastPage; // of each stream, by its serial number
    std::vector<uint8_t> bytes;
    int64_t bytesStart = 0; // the file offset of bytes[0]
    size_t at = 0;
    for (bool ended = false;;) {
        // Enough bytes for the largest page from `at` on, while the file has more.
        if (!ended && bytes.size() - at < kLargestPage) {
            bytes.erase(bytes.begin(), bytes.begin() + ptrdiff_t(at));
            bytesStart += int64_t(at);
            at = 0;
            const size_t kept = bytes.size();
            bytes.resize(kept + kReadBytes);
            in.read(reinterpret_cast<char*>(bytes.data() + kept), std::streamsize(kReadBytes));
            bytes.resize(kept + size_t(in.gcount()));
            ended = !in;
        }
        if (at + OggPage::kHeaderBytes > bytes.size())
            return gaps;
        const uint8_t* page = bytes.data() + at;
        const size_t length = OggPage::intactLength(page, bytes.size() - at);
        if (!length) {
            ++at;
            continue;
        }
        const auto [last, first] = lastPage.try_emplace(OggPage::serial(page), OggPage::sequence(page));
        if (!first && OggPage::sequence(page) != last->second + 1)
            gaps.push_back(bytesStart + int64_t(at));
        last->second = OggPage::sequence(page);
        at += length;
    }
}

} // namespace sonvale::engine
