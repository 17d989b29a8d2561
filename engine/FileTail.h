#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvale::engine {

// The last `bytes` bytes of a file (all of a shorter one), or those before `end` (the tags after
// its audio left out); none when it can't be read. Where a cut or damaged end shows.
std::optional<std::vector<uint8_t>> fileTail(const std::string& path, int64_t bytes,
                                             std::optional<uint64_t> end = std::nullopt);

} // namespace sonvale::engine
