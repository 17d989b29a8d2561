#include "engine/SourceFileAttributes.h"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace sonvale::engine {
namespace {

constexpr std::string_view kUserNamespace = "user.";

// Attributes that describe a file's bytes, wrong for a result coded anew: the shared MIME
// database's type and character set, and the checksums that integrity tools keep.
bool describesBytes(std::string_view name)
{
    return name == "user.mime_type" || name == "user.charset" || name.starts_with("user.checksum.") ||
           name.starts_with("user.shatag.");
}

// The names of the file's extended attributes, NUL-separated; empty when it has none or they
// cannot be listed. A list that grew between the two calls is asked for again.
std::string attributeNames(const std::filesystem::path& file)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::listxattr(file.c_str(), nullptr, 0);
        if (size <= 0)
            return {};
        std::string names(size_t(size), '\0');
        const ssize_t got = ::listxattr(file.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(size_t(got));
            return names;
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

std::optional<std::string> attributeValue(const std::filesystem::path& file, const char* name)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(file.c_str(), name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string value(size_t(size), '\0');
        const ssize_t got = ::getxattr(file.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            value.resize(size_t(got));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<SourceFileAttributes> SourceFileAttributes::read(const std::filesystem::path& source, bool sameBytes)
{
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        return std::nullopt;
    SourceFileAttributes read;
    read.times_[0] = st.st_atim;
    read.times_[1] = st.st_mtim;
    const std::string names = attributeNames(source);
    for (size_t start = 0; start < names.size();) {
        const std::string name = names.c_str() + start; // each name ends in a NUL
        start += name.size() + 1;
        if (!name.starts_with(kUserNamespace) || (!sameBytes && describesBytes(name)))
            continue;
        if (std::optional<std::string> value = attributeValue(source, name.c_str()))
            read.userAttributes_.emplace_back(name, std::move(*value));
    }
    return read;
}

void SourceFileAttributes::applyTo(int fd) const
{
    for (const auto& [name, value] : userAttributes_) {
        // A file system without user attributes takes none; one too large or over a quota is left out.
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
            break;
    }
    ::futimens(fd, times_);
}

} // namespace sonvale::engine
