#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonvale::engine {

// What a result takes over from its source's file when tags are transferred: the modification and
// access times, and what file managers note in the source's user extended attributes (the desktop's
// tags "user.xdg.tags", comments "user.xdg.comment", ratings, the address it was downloaded from).
// A creation time cannot be set on Linux: the result keeps its own. Read before the conversion
// reads the source (reading moves its access time); given to the result once it has its name and
// nothing writes it any more. What the result's file system refuses (user attributes on FAT or a
// network share that keeps none) is left out, and nothing fails for it. Any thread.
class SourceFileAttributes final {
public:
    // The attributes of the local file `source`; nothing when it cannot be read. `sameBytes`: the
    // result is a copy of the source, so attributes that describe its bytes (its type, character
    // set, checksums) still hold; a converted result does not take those.
    static std::optional<SourceFileAttributes> read(const std::filesystem::path& source, bool sameBytes);

    // Gives the attributes, then the times, to the result open as `fd`.
    void applyTo(int fd) const;

private:
    timespec times_[2]{}; // access, modification: the order futimens takes
    std::vector<std::pair<std::string, std::string>> userAttributes_; // name, value
};

} // namespace sonvale::engine
