/*
 * Maps tag-list names to the engine's property names through one fixed table, kNames. propertyFor
 * compares the requested name case-insensitively with each entry's first column and returns its
 * second. valuesFor reads each property in the table from a TagSet and stores the non-empty values
 * under their list names.
 */
#include "engine/TagListNames.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/system/AsciiText.h"

namespace sonvale::engine {
namespace {

// Pairs of tag-list name and property name; the spellings differ where the property follows its
// common name, as "year" to DATE and "isClassical" to SHOWWORKMOVEMENT.
constexpr std::array<std::pair<const char*, const char*>, 33> kNames{{
    {"title", "TITLE"},
    {"artist", "ARTIST"},
    {"album", "ALBUM"},
    {"albumArtist", "ALBUMARTIST"},
    {"composer", "COMPOSER"},
    {"genre", "GENRE"},
    {"year", "DATE"},
    {"releaseDate", "RELEASEDATE"},
    {"trackNumber", "TRACKNUMBER"},
    {"discNumber", "DISCNUMBER"},
    {"comment", "COMMENT"},
    {"grouping", "GROUPING"},
    {"tempo", "BPM"},
    {"initialKey", "INITIALKEY"},
    {"mood", "MOOD"},
    {"rating", "RATING"},
    {"work", "WORK"},
    {"movement", "MOVEMENTNAME"},
    {"movementNumber", "MOVEMENTNUMBER"},
    {"sortTitle", "TITLESORT"},
    {"sortArtist", "ARTISTSORT"},
    {"sortAlbum", "ALBUMSORT"},
    {"sortComposer", "COMPOSERSORT"},
    {"mediaKind", "MEDIA"},
    {"podcastCategory", "PODCASTCATEGORY"},
    {"isCompilation", "COMPILATION"},
    {"isPodcast", "PODCAST"},
    {"isClassical", "SHOWWORKMOVEMENT"},
    {"podcastDescription", "PODCASTDESC"},
    {"lyrics", "LYRICS"},
    {"playCounter", "PLAYCOUNT"},
    {"dateAdded", "DATEADDED"},
    {"dateModified", "DATEMODIFIED"},
}};


} // namespace

std::string TagListNames::propertyFor(const std::string& listName)
{
    // Both sides are lowered before comparing, so "TrackNumber" and "tracknumber" both give
    // TRACKNUMBER.
    const std::string wanted = ascii::toLower(listName);
    for (const auto& [name, property] : kNames)
        if (ascii::toLower(name) == wanted)
            return property;
    return {};
}

TQKitTagValues TagListNames::valuesFor(const TagSet& tags)
{
    TQKitTagValues values;
    for (const auto& [name, property] : kNames) {
        // Only the first value of a repeated field is taken, and an empty value adds no entry.
        const std::string value = tags.value(property);
        if (!value.empty())
            values.emplace(name, value);
    }
    return values;
}

} // namespace sonvale::engine
