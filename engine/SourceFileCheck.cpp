#include "engine/SourceFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/ErrnoWords.h"

namespace sonvale::engine {

std::string SourceFileCheck::typeWords(unsigned mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        return "not a regular file (a named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "not a regular file (a device)";
    if (S_ISSOCK(mode))
        return "not a regular file (a socket)";
    if (S_ISDIR(mode))
        return "not a regular file (a folder)";
    return "not a regular file";
}

std::string SourceFileCheck::problemOf(const std::string& path)
{
    // Looked at before it is opened: opening a device may act on it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    if (std::string words = typeWords(info.st_mode); !words.empty())
        return words;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENXIO ? typeWords(S_IFSOCK) : std::string();
    std::string problem;
    if (::fstat(fd, &info) != 0)
        problem = "the file cannot be read (" + errnoInWords(errno) + ")";
    else if (std::string words = typeWords(info.st_mode); !words.empty())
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
