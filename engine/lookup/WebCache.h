#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace sonvale::engine::lookup {

// Answers of the web tag services kept on disk, one file per address, so that the same album
// converted again (or its next track) costs no request. The fetcher keeps only found answers that
// read well (200) and "there is none" (404); an entry older than its lifetime counts as absent. Lives in "web-tags" under
// Sonvale's cache folder (or a folder of the caller's choice); "Clear Caches" empties it. Safe
// from any thread and from several processes: entries are written whole and renamed into place.
class WebCache final {
public:
    struct Entry {
        long status = 0;
        std::string body;
    };

    static constexpr std::chrono::hours kLifetime{24 * 30};

    explicit WebCache(std::filesystem::path folder = defaultFolder());

    static std::filesystem::path defaultFolder();
    // Removes every entry of the default folder.
    static void clear();
    // How often clear() was called in this process: what was made from the entries before is stale.
    static unsigned clearCount();

    std::optional<Entry> find(const std::string& url) const;
    void store(const std::string& url, const Entry& entry) const;

private:
    std::filesystem::path fileFor(const std::string& url) const;

    const std::filesystem::path folder_;
};

} // namespace sonvale::engine::lookup
