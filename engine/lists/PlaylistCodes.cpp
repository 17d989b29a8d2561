/*
 * Translates stored playlist-format and sort-order codes to pop-up item indexes and written
 * playlist kinds. It relies on the choice tables in the header. Lookups go from code to index
 * through the first matching item, and from index to code with a range check.
 */
#include "engine/lists/PlaylistCodes.h"

#include <iterator>

namespace sonvale::lists {
namespace {

constexpr int kSortItemCount = static_cast<int>(std::size(kSortOrderChoices));

// The item that shows a stored code: the first titled one (separators are never selected).
int firstIndexOf(std::span<const PlaylistTypeChoice> choices, int code, int fallback)
{
    // The first match wins. In the sort table this would land on a separator, which is why the
    // sort lookup below filters by title.
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].code == code)
            return static_cast<int>(i);
    }
    return fallback;
}

} // namespace

PlaylistKind playlistKindForType(int code)
{
    const int index = firstIndexOf(kPlaylistTypeChoices, code, 0);
    // The fallback index 0 is M3U8. Every item of this table has a kind, so the dereference always
    // has a value.
    return *kPlaylistTypeChoices[index].kind;
}

PlaylistKind convertedPlaylistKind(int acceptedPlaylistType, PlaylistKind sourceKind)
{
    if (acceptedPlaylistType != kPlaylistTypeSameAsSource)
        return playlistKindForType(acceptedPlaylistType);
    // The source kind is kept only when a choice writes it. A PLS source stays PLS.
    for (const PlaylistTypeChoice& choice : kPlaylistTypeChoices) {
        if (choice.kind == sourceKind)
            return sourceKind;
    }
    // Any other source kind is written as code 16, M3U8.
    return playlistKindForType(kDefaultPlaylistType);
}

int indexToPlaylistType(int index)
{
    // Index 0 also yields 16, which is item 0's own code.
    if (index < 1 || index >= static_cast<int>(std::size(kPlaylistTypeChoices)))
        return kDefaultPlaylistType;
    return kPlaylistTypeChoices[index].code;
}

int playlistTypeToIndex(int code)
{
    return firstIndexOf(kPlaylistTypeChoices, code, 0);
}

int indexToAcceptedPlaylistType(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kAcceptedPlaylistTypeChoices)))
        return kDefaultPlaylistType;
    return kAcceptedPlaylistTypeChoices[index].code;
}

int acceptedPlaylistTypeToIndex(int code)
{
    // An unknown code falls back to item 1, which is M3U8 after "Same as Source".
    return firstIndexOf(kAcceptedPlaylistTypeChoices, code, 1);
}

PlaylistSortKey playlistSortKey(int sortOrder)
{
    // The descending bit is masked off. 0x103 reads as 3, Artist.
    const int code = sortOrder & kSortCodeMask;
    if (code < 1 || code > static_cast<int>(PlaylistSortKey::Shuffle))
        return PlaylistSortKey::ConversionOrder;
    return static_cast<PlaylistSortKey>(code);
}

bool isDescending(int sortOrder)
{
    return (sortOrder & kSortDescending) != 0;
}

int indexToSortingOrder(int index)
{
    // Index 0 yields 1, the same as item 0's code.
    if (index < 1 || index >= kSortItemCount)
        return kDefaultSortOrder;
    return kSortOrderChoices[index].code;
}

int sortingOrderToIndex(int sortOrder)
{
    const int code = sortOrder & kSortCodeMask;
    for (int i = 0; i < kSortItemCount; ++i) {
        // Separators are skipped, so code 2 selects item 2 ("Title") rather than item 1, and code
        // 12 selects item 13.
        if (kSortOrderChoices[i].code == code && !kSortOrderChoices[i].title.empty())
            return i;
    }
    // An unknown code shows item 0, "Order of Conversion".
    return 0;
}

} // namespace sonvale::lists
