#include "engine/OnlineTagLookup.h"

#include <algorithm>
#include <cstdlib>

#include "engine/lookup/WebTagFinder.h"

namespace sonvale::engine {
namespace {

using lookup::TrackFacts;

// The fields whose absence makes a lookup worth its requests; the others (genre, album artist,
// database ids) are filled when a lookup runs anyway.
constexpr const char* kMainFields[] = {"TITLE", "ARTIST", "ALBUM", "TRACKNUMBER", "DATE"};

// A field of the tags the result carries or, where they are silent, of the keys it is searched by.
std::string valueOf(const char* name, const TagSet& carried, const TagSet& keys)
{
    std::string value = carried.value(name);
    return value.empty() ? keys.value(name) : value;
}

TrackFacts factsOf(const TagSet& carried, const TagSet& keys)
{
    return {valueOf("ARTIST", carried, keys), valueOf("TITLE", carried, keys), valueOf("ALBUM", carried, keys),
            std::atoi(valueOf("TRACKNUMBER", carried, keys).c_str())};
}

bool lacksMainField(const TagSet& tags)
{
    return std::any_of(std::begin(kMainFields), std::end(kMainFields),
                       [&](const char* name) { return tags.value(name).empty(); });
}

// Whether a lookup could add to the tags a result carries, searching by these facts.
bool worthLookingUp(const TagSet& carried, const TrackFacts& facts, bool canFingerprint)
{
    if (!lacksMainField(carried) && !carried.artwork.empty())
        return false;
    return facts.namesRecording() || facts.namesAlbumTrack() || canFingerprint;
}

// The picture's type by its first bytes; empty when it is neither JPEG nor PNG.
std::string imageType(const std::string& bytes)
{
    if (bytes.size() > 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0)
        return "image/jpeg";
    if (bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n", 8) == 0)
        return "image/png";
    return {};
}

// The services allow one request a second and count them as they arrive; the pacer starts each
// request an interval after the one before has ended, so that is what they see.
constexpr std::chrono::milliseconds kRequestInterval{1000};

} // namespace

OnlineTagLookup::OnlineTagLookup() : OnlineTagLookup(Options{}) {}

OnlineTagLookup::OnlineTagLookup(Options options)
    : options_(std::move(options)), pacer_(kRequestInterval, options_.ticker),
      fetcher_(pacer_, lookup::WebCache(options_.cacheFolder), lookup::WebServiceAddresses::userAgent(), options_.limits)
{
}

bool OnlineTagLookup::fingerprintsConfigured()
{
    return !lookup::WebServiceAddresses::current().acoustIdKey.empty();
}

bool OnlineTagLookup::couldComplete(const TagSet& tags, bool canFingerprint)
{
    return worthLookingUp(tags, factsOf(tags, {}), canFingerprint);
}

TagLookupAnswer OnlineTagLookup::lookUp(const TagLookupRequest& request, const std::atomic<bool>& stop)
{
    const TagSet& own = request.known;
    const lookup::WebServiceAddresses addresses = lookup::WebServiceAddresses::current();
    const TrackFacts facts = factsOf(own, request.searchKeys);
    if (!worthLookingUp(own, facts, !addresses.acoustIdKey.empty()))
        return {};
    lookup::WebTagFinder finder(fetcher_, covers_, addresses, request.outages);

    std::optional<lookup::WebTagFinder::Found> found;
    if (facts.namesRecording() || facts.namesAlbumTrack())
        found = finder.byFacts(facts, stop);
    else if (finder.canFingerprint() && request.fingerprint)
        if (const std::optional<Fingerprint> print = request.fingerprint(); print && !stop)
            found = finder.byFingerprint(print->compressed, print->durationSeconds, stop);
    if (!found)
        return {{}, finder.failure()};

    TagLookupAnswer answer;
    for (const auto& [name, value] : found->fields)
        if (own.value(name).empty())
            answer.tags.fields.emplace_back(name, value);
    if (own.artwork.empty() && !stop) {
        std::string cover = finder.frontCover(found->releaseId, request.maxArtworkSize, stop);
        if (const std::string type = imageType(cover); !type.empty())
            answer.tags.artwork = {std::vector<char>(cover.begin(), cover.end()), type};
        else
            answer.failure = finder.failure(); // the cover is missing: why, when a service failed
    }
    return answer;
}

} // namespace sonvale::engine
