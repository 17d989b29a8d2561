/*
 * Maps file extensions to list kinds and back through the single table kExtensions, so the lookup
 * by path and the extension written for a kind come from the same data; isLinkFile separates the
 * shortcut kinds from playlists.
 */
#include "engine/lists/PlaylistKind.h"

#include <algorithm>
#include <string>

#include "platform/system/AsciiText.h"

namespace sonvale::lists {
namespace {

struct KindExtension {
    std::string_view extension;
    PlaylistKind kind;
};

// The first extension of a kind is the one it is written with.
constexpr KindExtension kExtensions[] = {
    {"m3u8", PlaylistKind::M3u8},     {"m3u", PlaylistKind::M3u},
    {"pls", PlaylistKind::Pls},       {"xspf", PlaylistKind::Xspf},
    {"wpl", PlaylistKind::Wpl},       {"asx", PlaylistKind::Asx},
    {"wax", PlaylistKind::Asx},       {"wvx", PlaylistKind::Asx},
    {"ram", PlaylistKind::Ram},       {"url", PlaylistKind::UrlShortcut},
    {"desktop", PlaylistKind::DesktopLink}, {"webloc", PlaylistKind::Webloc},
};

} // namespace

std::optional<PlaylistKind> playlistKindForPath(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // An extension of fewer than two characters is empty or a bare dot, and names no kind.
    if (extension.size() < 2)
        return std::nullopt;
    extension.erase(0, 1);
    extension = ascii::toLower(extension);
    for (const KindExtension& entry : kExtensions) {
        if (entry.extension == extension)
            return entry.kind;
    }
    return std::nullopt;
}

std::string_view playlistKindExtension(PlaylistKind kind)
{
    // The first entry of a kind wins, so Asx is written as "asx", never "wax" or "wvx".
    for (const KindExtension& entry : kExtensions) {
        if (entry.kind == kind)
            return entry.extension;
    }
    // Empty only for a kind absent from the table; every current enumerator has an entry.
    return {};
}

bool isLinkFile(PlaylistKind kind)
{
    return kind == PlaylistKind::Ram || kind == PlaylistKind::UrlShortcut || kind == PlaylistKind::DesktopLink ||
           kind == PlaylistKind::Webloc;
}

} // namespace sonvale::lists
