#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonvale::engine {

// Where pages of an Ogg file are missing: the pages that follow a jump in their stream's page
// numbers, left by a page lost or too damaged to pass its checksum.
class OggPageGaps final {
public:
    // The byte offsets of the pages just after a gap, in order; empty for a file with none (or
    // one that can't be read).
    static std::vector<int64_t> find(const std::string& path);
};

} // namespace sonvale::engine
