/*
 * Opens at the end to get the size, clamps it to `end`, then reads up to `bytes` bytes before it.
 */
#include "engine/FileTail.h"

#include <algorithm>
#include <fstream>

namespace sonvale::engine {

std::optional<std::vector<uint8_t>> fileTail(const std::string& path, int64_t bytes, std::optional<uint64_t> end)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff whole = in.tellg();
    const std::streamoff size = end ? std::min(whole, std::streamoff(*end)) : whole;
    // Example: size 100 and bytes 32 give start 68 and 32 bytes; size 20 gives start 0 and all 20.
    const std::streamoff start = size > bytes ? size - bytes : 0;
    std::vector<uint8_t> tail(size_t(size - start));
    in.seekg(start);
    if (!in.read(reinterpret_cast<char*>(tail.data()), std::streamsize(tail.size())))
        return std::nullopt;
    return tail;
}

} // namespace sonvale::engine
