/*
 * Looks up a track's tags on web services by one of two routes, the track's known facts through a
 * MusicBrainz search or an audio fingerprint through AcoustID, and both routes end in release(),
 * which fetches one MusicBrainz release and keeps the fields of the chosen recording. frontCover()
 * separately reads a release's cover index and then fetches the image it names. Every request goes
 * through the shared WebFetcher with a byte bound for its kind of answer and the caller's stop
 * flag. A failed step at any point gives nullopt or an empty string rather than an error.
 */
#include "platform/engine/lookup/WebTagFinder.h"

#include "platform/engine/lookup/AcoustIdAnswer.h"
#include "platform/engine/lookup/CoverArtIndex.h"
#include "platform/engine/lookup/MusicBrainzRelease.h"
#include "platform/engine/lookup/MusicBrainzSearch.h"
#include "platform/engine/lookup/WebFetcher.h"

namespace sonvale::engine::lookup {
namespace {

// Bounds of what an answer may weigh: a page of search results or a release of many discs, and a
// cover in its original size.
constexpr size_t kMaxJsonBytes = 4 << 20;
// 4 << 20 is 4 MiB for JSON answers; 16 << 20 is 16 MiB for an image.
constexpr size_t kMaxImageBytes = 16 << 20;
// Releases of fingerprint results tried before giving up.
constexpr size_t kMaxFingerprintReleases = 3;

} // namespace

WebTagFinder::WebTagFinder(WebFetcher& fetcher, WebServiceAddresses addresses)
    : fetcher_(fetcher), addresses_(std::move(addresses))
{
}

std::optional<WebTagFinder::Found> WebTagFinder::byFacts(const TrackFacts& facts, const std::atomic<bool>& stop)
{
    // An empty url means the facts give nothing to search by, so no request is sent.
    const std::string url = MusicBrainzSearch::url(addresses_.musicBrainz, facts);
    if (url.empty())
        return std::nullopt;
    const WebFetcher::Answer answer = fetcher_.get(url, kMaxJsonBytes, stop);
    if (!answer.found())
        return std::nullopt;
    const std::optional<ReleaseChoice> choice = MusicBrainzSearch::bestChoice(answer.body, facts);
    // No choice in the search results means no second request for a release.
    return choice ? release(*choice, stop) : std::nullopt;
}

std::optional<WebTagFinder::Found> WebTagFinder::byFingerprint(const std::string& fingerprint, int durationSeconds,
                                                               const std::atomic<bool>& stop)
{
    // Refused before any request is sent.
    if (!canFingerprint() || fingerprint.empty() || durationSeconds <= 0)
        return std::nullopt;
    const WebFetcher::Answer answer = fetcher_.get(
        AcoustIdAnswer::url(addresses_.acoustId, addresses_.acoustIdKey, fingerprint, durationSeconds), kMaxJsonBytes,
        stop);
    if (!answer.found())
        return std::nullopt;
    const std::vector<ReleaseChoice> choices = AcoustIdAnswer::choices(answer.body);
    // Takes the choices in the order AcoustIdAnswer gives them, at most three, and the first
    // release that yields fields wins; stop is checked before each further release fetch.
    for (size_t i = 0; i < choices.size() && i < kMaxFingerprintReleases && !stop; ++i)
        if (std::optional<Found> found = release(choices[i], stop))
            return found;
    return std::nullopt;
}

std::optional<WebTagFinder::Found> WebTagFinder::release(const ReleaseChoice& choice, const std::atomic<bool>& stop)
{
    const WebFetcher::Answer answer =
        fetcher_.get(MusicBrainzRelease::url(addresses_.musicBrainz, choice.releaseId), kMaxJsonBytes, stop);
    if (!answer.found())
        return std::nullopt;
    // No fields means the release lacks the recording, so byFingerprint moves on to its next
    // choice.
    FoundFields fields = MusicBrainzRelease::trackFields(answer.body, choice.recordingId);
    if (fields.empty())
        return std::nullopt;
    // The release id is kept so that the caller can ask frontCover() for the same release.
    return Found{std::move(fields), choice.releaseId};
}

std::string WebTagFinder::frontCover(const std::string& releaseId, int maxSize, const std::atomic<bool>& stop)
{
    const WebFetcher::Answer index =
        fetcher_.get(CoverArtIndex::url(addresses_.coverArt, releaseId), kMaxJsonBytes, stop);
    if (!index.found())
        return {};
    // An empty address means the index names no fitting front image for maxSize.
    const std::string image = CoverArtIndex::frontImage(index.body, maxSize);
    if (image.empty())
        return {};
    // A second request, under the larger image bound; the image address may lie on another host.
    WebFetcher::Answer picture = fetcher_.get(image, kMaxImageBytes, stop);
    return picture.found() ? std::move(picture.body) : std::string();
}

} // namespace sonvale::engine::lookup
