#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/PageMedia.h"
#include "engine/SourceSpan.h"
#include "engine/TagSet.h"

namespace sonvale::engine {

// A source playlist that lists an item, with the item's place among the batch's entries as the
// playlists gave them: sorting a playlist's items by it gives that playlist's own order.
struct PlaylistListing {
    std::string playlist;
    size_t place = 0;
};

// Where an item came from, beyond its source file: a track of a disc image, an entry of a source
// playlist, a media item of a web page, or an entry that could not be used. Fixed when the item is
// made.
struct ItemOrigin {
    // Names the item and its result in place of the source's own name (a track of an image).
    std::string fileName;
    std::optional<SourceSpan> span;
    TagSet trackTags;                 // the CUE sheet's title, performer, track number and album
    std::vector<std::string> sheets;  // CUE sheets that describe the source (moved to the Trash with it)
    std::string playlist;             // the first source playlist that listed the item
    // Every source playlist that lists the item (a file can be in several), set once the batch's
    // entries are known.
    std::vector<PlaylistListing> listings;
    // Set: the item cannot be converted (a playlist entry that is missing or not a file); it fails
    // with this reason.
    std::string problem;
    // Set: one of several media items of the web page the item's address names (the first of them
    // belongs to the page's own item, which finds them).
    std::optional<PageMedia> pageMedia;
};

} // namespace sonvale::engine
