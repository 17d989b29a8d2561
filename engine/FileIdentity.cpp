/*
 * Reads device and inode through fstat or lstat, keeping them only for regular files.
 */
#include "engine/FileIdentity.h"

#include <sys/stat.h>

namespace sonvale::engine {
namespace {

std::optional<FileIdentity> identityOf(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

} // namespace

std::optional<FileIdentity> FileIdentity::ofDescriptor(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? identityOf(st) : std::nullopt;
}

std::optional<FileIdentity> FileIdentity::ofRegularFileAt(const std::filesystem::path& path)
{
    struct stat st {};
    // lstat does not follow a final link, so a link at the path yields no identity.
    return ::lstat(path.c_str(), &st) == 0 ? identityOf(st) : std::nullopt;
}

} // namespace sonvale::engine
