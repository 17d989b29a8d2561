/*
 * Keeps each web answer in a file named by a 64-bit FNV-1a hash of its address, holding the
 * address, the status and the body on separate lines. find() checks the file's age and the stored
 * address before returning an entry. store() writes the file atomically, and clear() empties the
 * default folder and raises a process-wide count.
 */
#include "engine/lookup/WebCache.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/system/AtomicFile.h"
#include "platform/system/XdgPaths.h"

namespace sonvale::engine::lookup {
namespace {

// Counts clear() calls in this process, shared by every WebCache.
std::atomic<unsigned> clears{0};

namespace fs = std::filesystem;

// FNV-1a: a stable name for an address, the same in every build and process.
std::string nameFor(const std::string& url)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : url) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char name[24];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

} // namespace

WebCache::WebCache(fs::path folder) : folder_(std::move(folder)) {}

fs::path WebCache::defaultFolder()
{
    return sonvaleCacheDir() / "web-tags";
}

unsigned WebCache::clearCount() { return clears.load(); }

void WebCache::clear()
{
    ++clears;
    std::error_code ignored;
    const fs::path folder = defaultFolder();
    // A folder that is a link is left alone, so clear() never removes what lies in the folder it
    // points to.
    if (fs::is_symlink(folder, ignored))
        return;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        fs::remove(entry.path(), ignored); // a link goes, not what it points at
}

fs::path WebCache::fileFor(const std::string& url) const
{
    return folder_ / nameFor(url);
}

// An entry: the address (two addresses may share a name), the status, then the body.
std::optional<WebCache::Entry> WebCache::find(const std::string& url) const
{
    const fs::path file = fileFor(url);
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    // A missing file, or one written more than 720 hours (30 days) ago, counts as absent.
    if (ec || fs::file_time_type::clock::now() - written > kLifetime)
        return std::nullopt;
    const std::optional<std::string> text = readWholeFile(file);
    if (!text)
        return std::nullopt;
    const size_t urlEnd = text->find('\n');
    const size_t statusEnd = urlEnd == std::string::npos ? urlEnd : text->find('\n', urlEnd + 1);
    // Rejects a file that lacks either line break, or whose first line is a different address that
    // hashes to the same name.
    if (statusEnd == std::string::npos || text->compare(0, urlEnd, url) != 0)
        return std::nullopt;
    // atol reads the status digits that follow the first line break; the body is everything after
    // the second, so "u\n200\n{…}" gives 200 and "{…}".
    return Entry{std::atol(text->c_str() + urlEnd + 1), text->substr(statusEnd + 1)};
}

void WebCache::store(const std::string& url, const Entry& entry) const
{
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec)
        return;
    (void)writeFileAtomically(fileFor(url), url + "\n" + std::to_string(entry.status) + "\n" + entry.body);
}

} // namespace sonvale::engine::lookup
