/*
 * Answers the engine's request for a library track's tags. It finds the file's local path among
 * the tags it is given, looks that path up in a path-to-track-id map, reads the track from the
 * music library and rebuilds the tag list from the track's properties. The shared library mutex is
 * taken by polling, so a stopped conversion list ends the wait. kFields fixes both which
 * properties are read and the order of the resulting tags, and the helpers turn each JSON property
 * into tag text. Any step that finds nothing returns false before the tags are touched.
 */
#include "app/progress-window/TQCAppProgressWindowTunesTags.h"

#include "platform/system/AsciiText.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit/TQKitMusicLibrary.h"
#include "platform/tqkit/TQKitTagKeys.h"

#include <QString>

#include <cstdlib>
#include <mutex>
#include <thread>


namespace {

using nlohmann::json;

// The fields of a track in the order they are handed over: single fields by tag identifier,
// number pairs by identifier and their two properties.
struct Field {
    uint32_t tagId;
    const char* property;
    const char* totalProperty; // a pair's second part, or null
};

// The order here is the order of the resulting tag list; an id for which TQKitTagName gives no
// name is skipped at run time.
constexpr Field kFields[] = {
    {1, "title", nullptr},          {3, "album", nullptr},           {9, "albumArtist", nullptr},
    {2, "artist", nullptr},         {6, "comment", nullptr},         {18, "composer", nullptr},
    {4, "genre", nullptr},          {12, "grouping", nullptr},       {69, "lyrics", nullptr},
    {59, "sortAlbum", nullptr},     {58, "sortArtist", nullptr},     {64, "podcastCategory", nullptr},
    {66, "podcastDescription", nullptr}, {56, "sortTitle", nullptr}, {37, "sortComposer", nullptr},
    {31, "work", nullptr},          {27, "movement", nullptr},       {17, "isClassical", nullptr},
    {10, "tempo", nullptr},         {8, "discNumber", "discsTotal"}, {7, "trackNumber", "tracksTotal"},
    {5, "year", nullptr},           {15, "isCompilation", nullptr},  {48, "media", nullptr},
    {14, "rating", nullptr},        {75, "playCounter", nullptr},    {16, "isPodcast", nullptr},
    {76, "releaseDate", nullptr},   {70, "movementNumber", "movementsTotal"},
};

// A single field: a non-empty text as it is, a number above 0 in decimal, a true flag as "1";
// anything else gives nothing.
std::string singleValue(const json& properties, const char* property)
{
    const auto it = properties.find(property);
    if (it == properties.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_boolean())
        return it->get<bool>() ? "1" : "";
    if (it->is_number()) {
        // Fractions are cut toward zero, so 2.9 gives "2" and 0.5 gives nothing; zero and negative
        // numbers also give nothing.
        const auto value = static_cast<long long>(it->get<double>());
        return value > 0 ? std::to_string(value) : std::string();
    }
    return {};
}

// A part of a number pair, from a text or a number; anything else counts as 0.
long long pairPart(const json& properties, const char* property)
{
    const auto it = properties.find(property);
    if (it == properties.end())
        return 0;
    if (it->is_number())
        return static_cast<long long>(it->get<double>());
    // strtoll reads only the leading digits, so the text "3/12" counts as 3 and text without
    // leading digits counts as 0.
    if (it->is_string())
        return std::strtoll(it->get<std::string>().c_str(), nullptr, 10);
    return 0;
}

// Each part is read on its own. A missing or non-positive number drops the pair, while a missing
// or non-positive total drops only the slash: 3 of 12 gives "3/12", 3 with total 0 gives "3", and
// 0 of 12 gives nothing.
std::string pairValue(const json& properties, const char* first, const char* second)
{
    const long long number = pairPart(properties, first);
    const long long total = pairPart(properties, second);
    if (number < 1)
        return {};
    return total < 1 ? std::to_string(number) : std::to_string(number) + "/" + std::to_string(total);
}

// Returns the first entry whose key matches, ignoring ASCII case; the pointer points into `tags`
// and holds only while that list is not changed.
const std::string* findEntry(const TQKitTagList& tags, const char* name)
{
    for (const auto& [key, value] : tags)
        if (sonvale::ascii::equalsIgnoringCase(key, name))
            return &value;
    return nullptr;
}

// Waits for the library's lock; false when the conversion stopped first.
bool lockLibrary(std::unique_lock<TQKitMutex>& lock, TQKitConversionList* list)
{
    // try_lock is used in place of lock so that a stop can end the wait; the stop is checked again
    // after each sleep, so it is noticed within about 10 ms.
    while (!lock.try_lock()) {
        if (TQKitConversionListIsStopped(list))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (TQKitConversionListIsStopped(list))
            return false;
    }
    return true;
}

} // namespace

bool TQCAppProgressWindowTunesTags(TQKitConversionList* list, const QVariantMap& trackSearchDict, TQKitTagList* tags)
{
    if (!tags || trackSearchDict.isEmpty() || TQKitConversionListIsStopped(list))
        return false;
    // Deferred so that lockLibrary can poll; once taken, the lock is held until return, covering
    // both the library read and the building of the answer.
    std::unique_lock lock(TQKitMusicLibraryMutex(), std::defer_lock);
    if (!lockLibrary(lock, list))
        return false;

    const std::string* local = findEntry(*tags, "_PATH_LOCAL");
    if (!local || local->empty())
        return false;
    const QVariant id = trackSearchDict.value(TQKitFilePath::fromBytes(*local).text());
    // An id stored as anything but a string ends here, and so does a path missing from the map,
    // which gives an invalid QVariant.
    if (id.typeId() != QMetaType::QString)
        return false;
    const std::optional<TQKitMusicTrack> track = TQKitMusicTrackWithId(id.toString().toStdString());
    if (!track || !track->properties.is_object() || track->properties.empty())
        return false;

    // Built apart and moved in at the end, so `tags` stays untouched on every false return; on
    // success it holds only library fields, without the "_PATH_LOCAL" entry.
    TQKitTagList answer;
    for (const Field& field : kFields) {
        const char* name = TQKitTagName(field.tagId);
        if (!name || !*name)
            continue;
        std::string value = field.totalProperty ? pairValue(track->properties, field.property, field.totalProperty)
                                                : singleValue(track->properties, field.property);
        if (!value.empty())
            answer.emplace_back(name, std::move(value));
    }
    // These two are keyed by their property names, not through TQKitTagName.
    for (const char* date : {"dateAdded", "dateModified"}) {
        if (std::string value = singleValue(track->properties, date); !value.empty())
            answer.emplace_back(date, std::move(value));
    }

    *tags = std::move(answer);
    return true;
}
