/*
 * Takes an exclusive flock on one file without waiting and keeps the descriptor open until
 * destruction, when closing it lets the lock go.
 */
#include "telemetry/TQTMExclusiveFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TQTMExclusiveFileLock::TQTMExclusiveFileLock(std::filesystem::path file, Creation creation)
    : file_(std::move(file)), creation_(creation)
{
}

TQTMExclusiveFileLock::~TQTMExclusiveFileLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TQTMExclusiveFileLock::Outcome TQTMExclusiveFileLock::tryLock()
{
    // A held lock is answered without reopening, so repeated calls keep one descriptor.
    if (fd_ >= 0)
        return Outcome::Held;
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                      (creation_ == Creation::CreateFile ? O_CREAT : 0);
    // A lock needs no right to write: a file this process may only read locks as well.
    int fd = ::open(file_.c_str(), O_RDWR | flags, 0600);
    if (fd < 0)
        fd = ::open(file_.c_str(), O_RDONLY | (flags & ~O_CREAT));
    if (fd < 0)
        return Outcome::Unavailable;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Outcome::Unavailable;
    }
    // With LOCK_NB flock fails at once instead of waiting; any failure closes the descriptor and
    // is reported as HeldElsewhere.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Outcome::HeldElsewhere;
    }
    fd_ = fd;
    return Outcome::Held;
}

uintmax_t TQTMExclusiveFileLock::lockedFileSize() const
{
    struct stat info {};
    // fstat on the held descriptor measures the file that was locked, whatever its path names now.
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 ? static_cast<uintmax_t>(info.st_size) : 0;
}
