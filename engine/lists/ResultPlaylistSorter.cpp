/*
 * Orders result entries by one stored sort order. sort() decodes the order into a key and a
 * direction, then shuffles with a seeded mt19937, reverses for conversion order, or stable-sorts
 * with compareBy. compareBy returns a three-way result from a chain of tie-breakers, which for
 * most tag keys ends in album, disc and track.
 */
#include "engine/lists/ResultPlaylistSorter.h"

#include "platform/system/AsciiText.h"
#include "engine/lists/PlaylistCodes.h"

#include <algorithm>
#include <random>
#include <string_view>

namespace sonvale::lists {
namespace {

using Entry = ResultPlaylistEntry;

int compareText(std::string_view a, std::string_view b)
{
    return ascii::compareIgnoringCase(a, b);
}

template <typename T>
int compareValues(const T& a, const T& b)
{
    // Uses only operator<, returning -1, 0 or 1 like the text comparisons.
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::string_view locationOf(const Entry& entry)
{
    // A kept uri stands in for the file path, so web addresses sort among files by their text.
    return entry.uri.empty() ? std::string_view(entry.file.native()) : std::string_view(entry.uri);
}

// Within an album, the order of its discs and tracks.
int compareTrackPosition(const Entry& a, const Entry& b)
{
    if (const int c = compareValues(a.discNumber, b.discNumber))
        return c;
    return compareValues(a.trackNumber, b.trackNumber);
}

int compareAlbumThenTrack(const Entry& a, const Entry& b)
{
    if (const int c = compareText(a.album, b.album))
        return c;
    return compareTrackPosition(a, b);
}

int compareBy(PlaylistSortKey key, const Entry& a, const Entry& b)
{
    switch (key) {
    case PlaylistSortKey::Title:
        return compareText(a.title, b.title);
    case PlaylistSortKey::Artist:
        if (const int c = compareText(a.artist, b.artist))
            return c;
        return compareAlbumThenTrack(a, b);
    case PlaylistSortKey::Album:
        return compareAlbumThenTrack(a, b);
    case PlaylistSortKey::AlbumArtist: {
        const auto albumArtist = [](const Entry& e) -> const std::string& {
            // An entry without an album artist sorts under its track artist.
            return e.albumArtist.empty() ? e.artist : e.albumArtist;
        };
        if (const int c = compareText(albumArtist(a), albumArtist(b)))
            return c;
        return compareAlbumThenTrack(a, b);
    }
    case PlaylistSortKey::Genre:
        if (const int c = compareText(a.genre, b.genre))
            return c;
        if (const int c = compareText(a.artist, b.artist))
            return c;
        return compareAlbumThenTrack(a, b);
    case PlaylistSortKey::Year:
        if (const int c = compareValues(a.year, b.year))
            return c;
        return compareAlbumThenTrack(a, b);
    case PlaylistSortKey::TrackNumber:
        return compareTrackPosition(a, b);
    case PlaylistSortKey::Duration:
        // Zero durations, meaning unknown, sort first when ascending.
        return compareValues(a.durationMs, b.durationMs);
    case PlaylistSortKey::Path:
        return compareText(locationOf(a), locationOf(b));
    case PlaylistSortKey::FileName:
        // A uri entry has an empty file, so all uri entries tie on the empty file name and are
        // then ordered by their uri.
        if (const int c = compareText(a.file.filename().native(), b.file.filename().native()))
            return c;
        return compareText(locationOf(a), locationOf(b));
    case PlaylistSortKey::ConversionOrder:
    case PlaylistSortKey::Shuffle:
        // sort() handles these keys before it calls compareBy; returning 0 would keep the input
        // order.
        break;
    }
    return 0;
}

} // namespace

ResultPlaylistSorter::ResultPlaylistSorter(uint32_t shuffleSeed) : shuffleSeed_(shuffleSeed) {}

void ResultPlaylistSorter::sort(std::vector<ResultPlaylistEntry>& entries, int sortOrder) const
{
    const PlaylistSortKey key = playlistSortKey(sortOrder);
    const bool descending = isDescending(sortOrder);
    if (key == PlaylistSortKey::Shuffle) {
        // With the same standard library, the same seed and input order give the same shuffle.
        std::mt19937 random(shuffleSeed_);
        std::shuffle(entries.begin(), entries.end(), random);
        return;
    }
    if (key == PlaylistSortKey::ConversionOrder) {
        if (descending)
            std::reverse(entries.begin(), entries.end());
        return;
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int c = compareBy(key, a, b);
        // Returning c > 0 rather than c >= 0 keeps a strict weak order, which stable_sort
        // requires.
        return descending ? c > 0 : c < 0;
    });
}

} // namespace sonvale::lists
