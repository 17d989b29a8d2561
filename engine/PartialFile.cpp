/*
 * Creates, opens and sweeps hidden partial result files, named from a fixed prefix, the process
 * mark, 16 random hex digits and a fixed suffix. create makes a fresh name exclusively, after
 * sweeping each folder once per process. openForWriting and reopenWritten return writable
 * descriptors that refuse links; reopenWritten also requires that the name still holds the
 * recorded file. sweepStale reads the mark back out of names to delete files left by dead
 * processes.
 */
#include "engine/PartialFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/ProcessMark.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/ErrnoWords.h"
#include "platform/system/FileDescriptor.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".sonvale-";
constexpr std::string_view kSuffix = ".part";

// A call cut short by a signal is retried and partial reads are kept. Each byte gives two
// lowercase digits, high nibble first, so 0x3c gives "3c".
std::string randomHex()
{
    unsigned char bytes[8];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += size_t(n);
        else if (errno != EINTR)
            break;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

// The process mark in a partial file's name, or nothing when the name is not one of ours.
std::string_view markOf(std::string_view name)
{
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return {};
    // For ".sonvale-host.42-ab12.part" the middle is "host.42-ab12" and the mark is "host.42". The
    // last dash is used because a host tag may itself contain dashes.
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const size_t dash = name.rfind('-');
    return dash == std::string_view::npos ? std::string_view() : name.substr(0, dash);
}

// True the first time it is asked about a folder in this process.
bool firstVisit(const fs::path& folder)
{
    static std::mutex mutex;
    static std::set<fs::path> visited;
    std::lock_guard lock(mutex);
    // Paths are normalized lexically, so "a/./b" and "a/b" count as one folder.
    return visited.insert(folder.lexically_normal()).second;
}

} // namespace

Status PartialFile::creationFailure(int error)
{
    return Status::failure(std::string("cannot create the result file (") + errnoInWords(error) + ")");
}

Status PartialFile::create(const fs::path& folder, fs::path& created, std::optional<FileIdentity>* identity)
{
    if (firstVisit(folder))
        sweepStale(folder);
    // O_EXCL makes a name clash fail with EEXIST, which is retried with a new random part; any
    // other error ends the attempts at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate =
            folder / (std::string(kPrefix) + ProcessMark::own() + "-" + randomHex() + std::string(kSuffix));
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // The identity comes from the open descriptor, so it names the file just created even
            // if the path is changed afterwards.
            if (identity)
                *identity = FileIdentity::ofDescriptor(fd);
            ::close(fd);
            created = candidate;
            return Status::success();
        }
        if (errno != EEXIST)
            return creationFailure(errno);
    }
    return creationFailure(EEXIST);
}

int PartialFile::openForWriting(const fs::path& path)
{
    // O_TRUNC empties an existing regular file, and O_NOFOLLOW refuses a link as the last
    // component.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Back to blocking writes; O_NONBLOCK only kept a FIFO found in its place from blocking the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int PartialFile::reopenWritten(const fs::path& path, const FileIdentity& written)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // A different identity means the name now holds another file; the descriptor is closed and
    // ESTALE reported.
    if (FileIdentity::ofDescriptor(fd) != written) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Status PartialFile::replacedFailure()
{
    return Status::failure("the result file was replaced while it was being written");
}

Status PartialFile::copyFrom(const fs::path& source, const fs::path& partial)
{
    // Both descriptors are closed on every return by their FileDescriptor holders.
    const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor out(openForWriting(partial));
    if (!in.isOpen() || !out.isOpen())
        return Status::failure(std::string("cannot copy the file (") + errnoInWords(errno) + ")");
    std::string buffer(1 << 20, '\0');
    while (true) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n == 0)
            return Status::success();
        // A read cut short by a signal is retried; a read of zero bytes marks the source's end and
        // success.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || !writeAllBytes(out.get(), std::string_view(buffer.data(), size_t(n))))
            return Status::failure(std::string("cannot copy the file (") + errnoInWords(errno) + ")");
    }
}

void PartialFile::sweepStale(const fs::path& folder)
{
    std::error_code ec;
    // Errors opening or advancing the listing just end the sweep, which reports nothing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string_view mark = markOf(name);
        struct stat st {};
        // lstat does not follow links, so a link named like a partial file is seen as a link and
        // kept.
        if (mark.empty() || ::lstat(it->path().c_str(), &st) != 0)
            continue;
        // Only our own regular files: never what another user or a link stands for.
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ProcessMark::isOfDeadProcess(mark))
            ::unlink(it->path().c_str());
    }
}

} // namespace sonvale::engine
