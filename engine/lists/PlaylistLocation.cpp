/*
 * Turns a list entry's location text into a PlaylistEntry that is Found, Missing, Remote or
 * Unsupported, and turns files back into list locations. resolve() screens length, emptiness and
 * foreign drive paths, then branches on the scheme: http and https are Remote, file goes through
 * resolveFileUrl, other schemes are Unsupported, and plain text goes to resolvePath, where both
 * file routes end by joining onto folder_ and checking the disk.
 */
#include "engine/lists/PlaylistLocation.h"

#include "platform/system/AsciiText.h"
#include "platform/system/PercentEncoding.h"
#include "platform/system/Utf16.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace sonvale::lists {
namespace {

using ascii::trimmed;

// The lower-cased scheme of "scheme:..." when the text starts with one, else empty. A single
// letter is a drive of another system ("C:\Music"), not a scheme.
std::string schemeOf(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2 || !ascii::isAlpha(text[0]))
        return {};
    std::string scheme;
    for (const char c : text.substr(0, colon)) {
        // Any character outside the scheme alphabet, such as the space in "My Song: Live.mp3",
        // makes the whole text a name, not an address.
        if (!ascii::isAlnum(c) && c != '+' && c != '-' && c != '.')
            return {};
        scheme.push_back(ascii::toLower(c));
    }
    return scheme;
}

bool isDriveLetterPath(std::string_view text)
{
    // schemeOf already treats "C:/Music/a.mp3" as schemeless, so without this check it would fall
    // through to resolvePath as a plain path.
    return text.size() >= 3 && ascii::isAlpha(text[0]) &&
           text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

PlaylistEntry unsupported(PlaylistEntry entry, std::string problem)
{
    entry.state = PlaylistEntry::State::Unsupported;
    entry.problem = std::move(problem);
    return entry;
}

} // namespace

PlaylistLocation::PlaylistLocation(std::filesystem::path folder) : folder_(std::move(folder)) {}

PlaylistEntry PlaylistLocation::resolve(const RawPlaylistEntry& raw) const
{
    // The list's own bytes name the file on the disk first; the text they were read as second.
    if (!raw.locationBytes.empty()) {
        // The bytes are tried as the location text; std::exchange clears locationBytes in the copy
        // so the inner call does not recurse again.
        RawPlaylistEntry own = raw;
        own.location = std::exchange(own.locationBytes, {});
        if (PlaylistEntry found = resolve(own); found.state == PlaylistEntry::State::Found) {
            found.location = raw.location;
            return found;
        }
    }
    PlaylistEntry entry;
    entry.location = raw.location;
    entry.title = raw.title;
    entry.durationMs = raw.durationMs;

    const std::string_view location = trimmed(raw.location);
    if (location.size() > kMaxLocationLength) {
        // Only its start is kept to be shown: a line of megabytes would take the window seconds to
        // lay out.
        entry.location = truncateToUtf16Units(location, kShownLocationLength) + "…";
        // The size reported is in bytes of the trimmed text, while the shown location was cut to
        // kShownLocationLength UTF-16 units plus an ellipsis.
        return unsupported(std::move(entry), "The location is too long (" + std::to_string(location.size())
                                                 + " bytes) to name a file or an address");
    }
    if (location.empty())
        return unsupported(std::move(entry), "The location is empty");
    if (isDriveLetterPath(location))
        return unsupported(std::move(entry), "The location is a path of another system");

    const std::string scheme = schemeOf(location);
    if (scheme == "http" || scheme == "https") {
        entry.state = PlaylistEntry::State::Remote;
        entry.url = std::string(location);
        return entry;
    }
    if (scheme == "file")
        return resolveFileUrl(std::move(entry), location);
    if (!scheme.empty())
        return unsupported(std::move(entry), "Addresses of the kind \"" + scheme +
                                                 ":\" are not supported");
    // Percent escapes are decoded only for entries whose format marks locations as URIs, so a
    // plain "100%.mp3" path survives.
    return resolvePath(std::move(entry),
                       raw.isUri ? sonvale::percentDecode(location) : std::string(location));
}

PlaylistEntry PlaylistLocation::resolveFileUrl(PlaylistEntry entry, std::string_view url) const
{
    std::string_view rest = url.substr(5); // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return unsupported(std::move(entry), "The file lies on another computer (\"" +
                                                     std::string(host) + "\")");
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::string path = sonvale::percentDecode(rest);
    // Decoding can turn "%00" into NUL, which a file system path cannot hold; relative forms such
    // as "file:a.mp3" are refused too.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return unsupported(std::move(entry), "The file address has no absolute path");
    return resolvePath(std::move(entry), path);
}

PlaylistEntry PlaylistLocation::resolvePath(PlaylistEntry entry, std::string pathText) const
{
    if (pathText.find('\0') != std::string::npos)
        return unsupported(std::move(entry), "The location holds a NUL character");
    const auto locate = [this](const std::string& text) {
        std::filesystem::path path(text);
        // lexically_normal folds "a/../b" without touching the disk, so a text such as "../x"
        // still resolves outside folder_.
        return (path.is_absolute() ? path : folder_ / path).lexically_normal();
    };
    std::error_code error;
    entry.path = locate(pathText);
    bool found = std::filesystem::exists(entry.path, error);
    // Lists written on other systems separate folders with backslashes.
    if (!found && pathText.find('\\') != std::string::npos) {
        std::string slashed = pathText;
        // Where backslash is an ordinary character, "Music\a.mp3" is first tried as one name, then
        // as "Music/a.mp3".
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        const std::filesystem::path candidate = locate(slashed);
        if (std::filesystem::exists(candidate, error)) {
            entry.path = candidate;
            found = true;
        }
    }
    entry.state = found ? PlaylistEntry::State::Found : PlaylistEntry::State::Missing;
    if (!found)
        entry.problem = "The file \"" + entry.path.string() + "\" does not exist";
    return entry;
}

std::string PlaylistLocation::relativeWhenInside(const std::filesystem::path& file) const
{
    const std::filesystem::path normal = file.lexically_normal();
    // lexically_relative is empty when no relative path exists, and starts with ".." when the file
    // lies outside the folder; both fall back to the absolute path.
    const std::filesystem::path relative = normal.lexically_relative(folder_.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
        return normal.string();
    return relative.string();
}

std::string PlaylistLocation::fileUrl(const std::filesystem::path& absolutePath)
{
    return "file://" + sonvale::percentEncodePath(absolutePath.string());
}

} // namespace sonvale::lists
