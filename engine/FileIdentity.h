#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace sonvale::engine {

// Which file a result is: its device and inode. Destination folders may be shared with other
// users, who can swap a result's name for a link or another file while it is written; what is
// written later (tags, the final rename) first checks that the name still holds this file.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;

    static std::optional<FileIdentity> ofDescriptor(int fd);
    // The regular file at `path` itself: nothing for a link, a missing name or another kind of file.
    static std::optional<FileIdentity> ofRegularFileAt(const std::filesystem::path& path);
};

} // namespace sonvale::engine
