#pragma once

#include "engine/ItemJob.h"
#include "engine/TagSet.h"

namespace sonvale::engine {

// Which tags an item's job starts from: the source's own, a CUE track's, what file and folder names
// give and what lookups found. Apart from the converter, so that the application, which asks for
// them before a lookup, links only the tag reader and none of the decoders and encoders.
class ItemTags final {
public:
    // The tags the job's result carries before any lookup: the source's own (a CUE track's from
    // its sheet) when they are transferred, and what file and folder names add. A lookup fills
    // what these lack, so that nothing it answers is left unwritten.
    static TagSet known(const ItemJob& job);
    // What a lookup searches by: the source's own tags and what its names add, transferred or not.
    static TagSet searchKeys(const ItemJob& job);
    // The tags that name and file the result: the search keys, then what lookups add.
    static TagSet naming(const ItemJob& job);
    // Whether the source's own tags (or the application's answer for it) go to the result.
    static bool transferred(const ItemJob& job);
    // Fills what `tags` lack from `more`, the cover included.
    static void fillMissing(TagSet& tags, const TagSet& more);
};

} // namespace sonvale::engine
