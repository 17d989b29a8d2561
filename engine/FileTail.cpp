#include "engine/FileTail.h"

#include <fstream>

namespace sonvale::engine {

std::optional<std::vector<uint8_t>> fileTail(const std::string& path, int64_t bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    const std::streamoff start = size > bytes ? size - bytes : 0;
    std::vector<uint8_t> tail(size_t(size - start));
    in.seekg(start);
    if (!in.read(reinterpret_cast<char*>(tail.data()), std::streamsize(tail.size())))
        return std::nullopt;
    return tail;
}

} // namespace sonvale::engine
