#include "platform/system/XdgPaths.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sonvale {
namespace {

std::filesystem::path homeDir()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return std::filesystem::temp_directory_path();
}

std::filesystem::path baseDir(const char* variable, const char* fallbackBelowHome)
{
    // The XDG rules ignore relative paths in these variables.
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    return homeDir() / fallbackBelowHome;
}

// Why `dir` may hold what another user planted or can change, or nothing when it is safe to use.
// Links are followed (dotfile managers link these folders elsewhere), but only links owned by this
// user or by root; the folder they end at must be this user's and not writable by others (group
// write counts only for a group other than this user's own).
std::optional<std::string> unsafeFolderReason(std::filesystem::path dir)
{
    struct stat info {};
    for (int hops = 0;; ++hops) {
        if (::lstat(dir.c_str(), &info) != 0)
            return "cannot be read";
        if (!S_ISLNK(info.st_mode))
            break;
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            return "is a link that belongs to another user";
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(dir, error);
        if (error || hops == 40)
            return "is a link that cannot be followed";
        dir = target.is_absolute() ? target : dir.parent_path() / target;
    }
    if (!S_ISDIR(info.st_mode))
        return "is not a folder";
    if (info.st_uid != ::geteuid())
        return "belongs to another user";
    if ((info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && info.st_gid != ::getegid()))
        return "can be changed by other users";
    return std::nullopt;
}

// Stands in for a folder that is refused: a new private one for this process, so that nothing is
// kept where another user can read or change it.
std::filesystem::path privateStandIn(const std::filesystem::path& refused, const std::string& reason)
{
    std::string pattern = "/tmp/sonvale-" + std::to_string(::geteuid()) + "-XXXXXX";
    const std::filesystem::path standIn =
        ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/nonexistent");
    std::fprintf(stderr, "Sonvale: %s %s; it is not used, %s stands in for it\n", refused.c_str(),
                 reason.c_str(), standIn.c_str());
    return standIn;
}

// Creates the missing folders of `dir` 0700 (as the XDG rules ask for the base folders too), or
// checks the existing one, which is refused when another user could have planted it.
std::filesystem::path ensurePrivateDir(std::filesystem::path dir)
{
    // Asked for at every settings read and write: after the first call the folder is there, and
    // nothing needs to be made.
    std::optional<std::string> reason = unsafeFolderReason(dir);
    if (!reason)
        return dir;
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        ::mkdir(partial.c_str(), 0700);
    }
    reason = unsafeFolderReason(dir);
    if (!reason)
        return dir;
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::filesystem::path> standIns;
    std::lock_guard lock(mutex);
    auto [it, added] = standIns.try_emplace(dir);
    if (added)
        it->second = privateStandIn(dir, *reason);
    return it->second;
}

std::filesystem::path ensureSonvaleDir(const std::filesystem::path& base)
{
    return ensurePrivateDir(base / "Sonvale");
}

} // namespace

std::filesystem::path sonvaleConfigDir()
{
    return ensureSonvaleDir(baseDir("XDG_CONFIG_HOME", ".config"));
}

std::filesystem::path xdgDataHome() { return baseDir("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path sonvaleDataDir() { return ensureSonvaleDir(xdgDataHome()); }

std::filesystem::path sonvaleCacheDir()
{
    return ensureSonvaleDir(baseDir("XDG_CACHE_HOME", ".cache"));
}

std::filesystem::path sonvaleTelemetryDir()
{
    return ensurePrivateDir(sonvaleDataDir() / "telemetry");
}

} // namespace sonvale
