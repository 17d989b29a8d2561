#include "platform/system/NoReplaceRename.h"

#include <cerrno>
#include <cstdio>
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
int checkedRename(const fs::path& from, const fs::path& to)
{
    static std::mutex placing;
    std::lock_guard lock(placing);
    const int folder = ::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
        ::flock(folder, LOCK_EX); // not every network file system can lock folders; the mutex still holds
    struct stat st {};
    int rc = -1;
    if (::lstat(to.c_str(), &st) == 0)
        errno = EEXIST;
    else if (errno == ENOENT)
        rc = std::rename(from.c_str(), to.c_str());
    const int error = errno;
    if (folder >= 0)
        ::close(folder);
    errno = error;
    return rc;
}

} // namespace

int renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!refusedByFileSystem(errno))
        return -1;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (!refusedByFileSystem(errno))
        return -1;
    return checkedRename(from, to);
}

} // namespace sonvale
