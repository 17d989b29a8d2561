#pragma once

#include <optional>
#include <string>

namespace sonvale::engine {

// Whether an Ogg file ends where its streams do. A cut file still decodes and its last page still
// states a length, the shortened one: only the end-of-stream flag, which the last page of a
// complete stream carries, shows what is missing.
class OggEnd final {
public:
    // True when the last complete, intact page of the file ends its stream; false when it does
    // not; none when no such page lies near the end (or the file can't be read).
    static std::optional<bool> lastPageEndsStream(const std::string& path);
};

} // namespace sonvale::engine
