#include "engine/SourceFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/ErrnoWords.h"
#include "platform/system/FileTypeWords.h"

namespace sonvale::engine {

std::string SourceFileCheck::problemOf(const std::string& path)
{
    // Looked at before it is opened: opening a device may act on it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    if (std::string words = fileTypeInWords(info.st_mode); !words.empty())
        return words;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENXIO ? fileTypeInWords(S_IFSOCK) : std::string();
    std::string problem;
    if (::fstat(fd, &info) != 0)
        problem = "the file cannot be read (" + errnoInWords(errno) + ")";
    else if (std::string words = fileTypeInWords(info.st_mode); !words.empty())
        problem = words;
    else if (info.st_size == 0) {
        // An empty file reads nothing; one of the kernel's claims no size and may refuse to be read.
        char byte;
        ssize_t got;
        while ((got = ::read(fd, &byte, 1)) < 0 && errno == EINTR) {
        }
        if (got < 0)
            problem = "the file cannot be read (" + errnoInWords(errno) + ")";
        else if (got > 0)
            problem = "not a regular file (the system makes its content up as it is read)";
    }
    ::close(fd);
    return problem;
}

} // namespace sonvale::engine
