#include "platform/system/NoReplaceRename.h"

#include "platform/system/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonvale {
namespace {

namespace fs = std::filesystem;

bool refusedByFileSystem(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// A rename after making sure the name is free, for file systems that offer no atomic way.
int checkedRename(int fromFolder, const fs::path& from, int toFolder, const fs::path& to)
{
    static std::mutex placing;
    std::lock_guard lock(placing);
    const fs::path parent = to.parent_path();
    FileDescriptor folder(::openat(toFolder, parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        ::flock(folder.get(), LOCK_EX); // not every network file system can lock folders; the mutex still holds
    struct stat st {};
    int rc = -1;
    if (::fstatat(toFolder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        errno = EEXIST;
    else if (errno == ENOENT)
        rc = ::renameat(fromFolder, from.c_str(), toFolder, to.c_str());
    const int error = errno;
    folder = FileDescriptor(); // closing the folder unlocks it; the answer keeps its errno
    errno = error;
    return rc;
}

} // namespace

int renameNoReplace(const fs::path& from, const fs::path& to)
{
    return renameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

int renameNoReplaceAt(int fromFolder, const fs::path& from, int toFolder, const fs::path& to)
{
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!refusedByFileSystem(errno))
        return -1;
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
        ::unlinkat(fromFolder, from.c_str(), 0);
        return 0;
    }
    if (!refusedByFileSystem(errno))
        return -1;
    return checkedRename(fromFolder, from, toFolder, to);
}

} // namespace sonvale
