/*
 * Writes and reads whole files through POSIX calls. writeFileAtomically() builds the new content
 * in a mkstemp file beside the target, flushes it, renames it over the target and flushes the
 * folder. readWholeFile() checks the type and size on the open descriptor before reading and
 * checks the size again while it reads. Failures become text built from errno at the point of
 * failure.
 */
#include "platform/system/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonvale {
namespace {

std::string describeErrno(const std::string& what, const std::filesystem::path& path)
{
    // strerror reads errno now, so this must be called before any later call can change it.
    return what + " \"" + path.string() + "\": " + std::strerror(errno);
}

} // namespace

bool writeAllBytes(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // An interrupted write is retried; a write of zero bytes counts as a failure so the loop
        // cannot spin.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

Status writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    // mkstemp fills in the six X characters in place; the same folder keeps the later rename on
    // one filesystem.
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Status::failure(describeErrno("Cannot create a temporary file beside", path));

    // The chain stops at the first failure; fsync comes before the rename so the file that takes
    // the name already has its bytes on disk.
    const bool written = ::fchmod(fd, mode) == 0 && writeAllBytes(fd, bytes) && ::fsync(fd) == 0;
    // close() may overwrite errno, so the error of the failed write is kept first.
    const int savedErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        // A failed write reports its own errno; when only close() failed, close's errno stands.
        errno = written ? errno : savedErrno;
        // The status is built before unlink(), which could change errno.
        Status status = Status::failure(describeErrno("Cannot write", path));
        ::unlink(temp.c_str());
        return status;
    }
    // On failure the old file at path is untouched.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        Status status = Status::failure(describeErrno("Cannot replace", path));
        ::unlink(temp.c_str());
        return status;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is ignored: the file is already replaced, so success is still
    // reported.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return Status::success();
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string* error,
                                         size_t maxBytes)
{
    const auto tooLarge = [&] {
        return "Cannot read \"" + path.string() + "\": it is larger than " +
               std::to_string(maxBytes) + " bytes";
    };
    std::string why;
    std::string content;
    // O_NONBLOCK keeps the open of a named pipe with no writer from blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        // A missing file leaves why empty: nullopt with an empty error.
        if (errno != ENOENT)
            why = describeErrno("Cannot open", path);
    } else if (::fstat(fd, &info) != 0) {
        why = describeErrno("Cannot read", path);
    } else if (!S_ISREG(info.st_mode)) {
        why = "Cannot read \"" + path.string() + "\": " +
              (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
    } else if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        why = tooLarge();
    } else {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                why = describeErrno("Cannot read", path);
            else if (content.size() + static_cast<size_t>(got) > maxBytes) // grew while read
                why = tooLarge();
            // got == 0 is end of file.
            if (got <= 0 || !why.empty())
                break;
            content.append(buffer, static_cast<size_t>(got));
        }
    }
    if (fd >= 0)
        ::close(fd);
    // fd < 0 with an empty why is the missing file.
    if (fd < 0 || !why.empty()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return content;
}

} // namespace sonvale
