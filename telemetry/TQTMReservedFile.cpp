#include "telemetry/TQTMReservedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int TQTMOpenReservedFile(const std::filesystem::path& file, off_t bytes)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_size >= bytes || ::posix_fallocate(fd, 0, bytes) == 0))
        return fd;
    ::close(fd);
    return -1;
}
