/*
 * Keeps the client's files inside the telemetry folder: each path component is normalised, refused
 * if it would leave the folder, then joined to it. Creating, deleting, reading and listing run
 * under one process-wide re-entrant lock. Folders are made owner-only, and a file is written
 * either atomically or in place over a regular file only. Failures are logged and come back as
 * nothing or false.
 */
#include "telemetry/TQTMUtility.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/XdgPaths.h"
#include "telemetry/TQTMLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// File work of the client is serialised by this lock; it is re-entrant because creating a file
// creates its folder under the same lock.
std::recursive_mutex& fileLock()
{
    // A function-local static is built on first use, so the lock exists before any caller needs it
    // at any point of start-up.
    static std::recursive_mutex lock;
    return lock;
}

std::string_view asText(const TQTMData& data)
{
    // This is a view over the bytes with no copy, valid only while data lives.
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Writes the bytes over a regular file in place. Whatever else stands there (a pipe nobody reads,
// a device, a link) is not written through: opening never waits, and only a regular file is
// written.
bool writeInPlace(const std::filesystem::path& path, const TQTMData& data, std::string* why)
{
    // O_NONBLOCK makes opening a pipe with no reader fail at once instead of waiting, and
    // O_NOFOLLOW refuses a link as the last component.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    // The opened descriptor is checked, not the name, so what is written is exactly what was
    // checked.
    struct stat info {};
    bool written = false;
    if (::fstat(fd, &info) != 0)
        *why = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        *why = "it is no regular file";
    else if (::ftruncate(fd, 0) != 0 || !sonvale::writeAllBytes(fd, asText(data)))
        *why = std::strerror(errno);
    else
        written = true;
    ::close(fd);
    return written;
}

} // namespace

std::filesystem::path TQTMUtility::telemetryDirectoryURL()
{
    return sonvale::sonvaleTelemetryDir();
}

std::optional<std::filesystem::path>
TQTMUtility::fullURLForPathComponent(const std::string& component)
{
    // A component names something inside the telemetry folder; one that would leave it (an
    // absolute path or "..") is refused.
    if (component.empty())
        return std::nullopt;
    // "a/../b" normalises to "b" and passes, while "../x" starts with ".." and "/tmp/x" is
    // absolute, so both are refused.
    const std::filesystem::path relative = std::filesystem::path(component).lexically_normal();
    if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") {
        TQTMLogError(kTQTMCoreLogTag,
                     "Refusing path component outside the telemetry folder: " + component);
        return std::nullopt;
    }
    return telemetryDirectoryURL() / relative;
}

bool TQTMUtility::createDirectoryAtURL(const std::filesystem::path& url)
{
    if (url.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(url, error);
    // create_directories succeeds when the folder already exists; is_directory catches a file
    // already standing at the path.
    if (error || !std::filesystem::is_directory(url)) {
        TQTMLogError(kTQTMCoreLogTag, "Couldn't create directory at " + url.string() + ": " +
                                          (error ? error.message() : "not a directory"));
        return false;
    }
    // The folder gets owner read, write and search only; a failure to set this is not reported and
    // leaves the result true.
    std::filesystem::permissions(url, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    return true;
}

std::optional<std::filesystem::path>
TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(const std::string& component,
                                                                       const TQTMData& data,
                                                                       bool atomically,
                                                                       bool forceOverwrite)
{
    // The lock spans the existence check and the write, so two callers in this process can't both
    // find the file missing.
    std::lock_guard lock(fileLock());
    const auto url = fullURLForPathComponent(component);
    if (!url)
        return std::nullopt;
    // Without forceOverwrite, an existing item is kept as it is and its path is returned as if
    // written.
    if (!forceOverwrite && std::filesystem::exists(*url))
        return url;
    // The parent folders are made first, so a component such as "a/b/file" works on an empty
    // folder.
    if (!createDirectoryAtURL(url->parent_path()))
        return std::nullopt;
    std::string why;
    bool written = false;
    if (atomically) {
        const sonvale::Status status = sonvale::writeFileAtomically(*url, asText(data));
        written = status.isOk();
        if (!written)
            why = status.message();
    } else {
        written = writeInPlace(*url, data, &why);
    }
    if (!written) {
        TQTMLogError(kTQTMCoreLogTag, "Couldn't create new file at path " + url->string() + ": " + why);
        return std::nullopt;
    }
    return url;
}

bool TQTMUtility::deleteItemForPathComponent(const std::string& component)
{
    std::lock_guard lock(fileLock());
    const auto url = fullURLForPathComponent(component);
    return url && deleteFileAtURL(*url);
}

bool TQTMUtility::deleteFileAtURL(const std::filesystem::path& url)
{
    std::lock_guard lock(fileLock());
    if (url.empty())
        return false;
    std::error_code error;
    // remove_all deletes a folder with everything it holds and returns the count; 0 means nothing
    // was there, which is reported as false.
    const bool removed = std::filesystem::remove_all(url, error) > 0;
    if (!removed) {
        TQTMLogDebug(kTQTMCoreLogTag, "Couldn't remove item at " + url.string() + ": " +
                                          (error ? error.message() : "No such file or directory"));
    }
    return removed;
}

std::optional<std::filesystem::path>
TQTMUtility::createDirectoryForPathComponent(const std::string& component)
{
    std::lock_guard lock(fileLock());
    const auto url = fullURLForPathComponent(component);
    if (!url || !createDirectoryAtURL(*url))
        return std::nullopt;
    return url;
}

std::optional<TQTMData> TQTMUtility::loadDataForPathComponent(const std::string& component,
                                                              size_t maxBytes, std::string* error)
{
    std::lock_guard lock(fileLock());
    const auto url = fullURLForPathComponent(component);
    if (!url)
        return std::nullopt;
    // The text read is copied byte for byte into the returned vector.
    const std::optional<std::string> content = sonvale::readWholeFile(*url, error, maxBytes);
    if (!content)
        return std::nullopt;
    return TQTMData(content->begin(), content->end());
}

std::optional<std::vector<std::filesystem::path>>
TQTMUtility::contentsOfDirectory(const std::string& component)
{
    std::lock_guard lock(fileLock());
    const auto url = fullURLForPathComponent(component);
    if (!url)
        return std::nullopt;
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    // The first error stops the walk and the whole listing is dropped rather than cut short;
    // entries come in the directory's own order.
    for (std::filesystem::directory_iterator it(*url, error), end; !error && it != end;
         it.increment(error))
        entries.push_back(it->path());
    if (error) {
        TQTMLogDebug(kTQTMCoreLogTag, "Couldn't get files in the directory \"" + component +
                                          "\": " + error.message());
        return std::nullopt;
    }
    return entries;
}

bool TQTMUtility::createFileAtPathContents(const std::filesystem::path& path,
                                           const TQTMData& contents)
{
    // The path is used as given, without the component check and its folder rule.
    return sonvale::writeFileAtomically(path, asText(contents)).isOk();
}

bool TQTMUtility::fileExistsForPathComponent(const std::string& component)
{
    const auto url = fullURLForPathComponent(component);
    // The error_code form makes a failing check return false instead of throwing.
    std::error_code error;
    return url && std::filesystem::exists(*url, error);
}
