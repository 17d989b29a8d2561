/*
 * Opens or creates a file with mode 0600 for in-place writes and reserves its room on disk when it
 * is shorter than asked. Writes go through pwrite at a given offset.
 */
#include "telemetry/TQTMReservedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

sonvale::FileDescriptor TQTMOpenReservedFile(const std::filesystem::path& file, off_t bytes)
{
    sonvale::FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd.isOpen())
        return fd;
    struct stat info {};
    // A file already at least `bytes` long is not extended; posix_fallocate reports success as
    // zero.
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_size >= bytes || ::posix_fallocate(fd.get(), 0, bytes) == 0))
        return fd;
    return sonvale::FileDescriptor();
}

bool TQTMWriteReservedBytes(const sonvale::FileDescriptor& file, const void* bytes, size_t size, off_t offset)
{
    return ::pwrite(file.get(), bytes, size, offset) == static_cast<ssize_t>(size);
}
