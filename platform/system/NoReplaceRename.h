#pragma once

#include <filesystem>

namespace sonvale {

// rename() that fails with EEXIST instead of replacing whatever is at `to` (a file, a link, a
// folder). Where the file system refuses the no-replace flag (NFS, many FUSE file systems, some USB
// sticks), a hard link and an unlink do the same; where links are refused too, a rename after
// making sure the name is free, under a lock that every such rename of this process takes and that
// other processes take on the folder too. 0, or -1 with errno set.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The same with `from` and `to` relative to open folders (AT_FDCWD: the working folder), as
// renameat() takes them: a folder swapped for a link after it was opened cannot redirect the move.
int renameNoReplaceAt(int fromFolder, const std::filesystem::path& from, int toFolder, const std::filesystem::path& to);

} // namespace sonvale
