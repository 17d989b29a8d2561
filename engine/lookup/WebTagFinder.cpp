#include "engine/lookup/WebTagFinder.h"

#include <cstdint>
#include <span>

#include "engine/artwork/ArtworkDecoder.h"
#include "engine/artwork/PictureGeometry.h"
#include "engine/lookup/AcoustIdAnswer.h"
#include "engine/lookup/CoverArtIndex.h"
#include "engine/lookup/JsonText.h"
#include "engine/lookup/MusicBrainzRelease.h"
#include "engine/lookup/MusicBrainzSearch.h"
#include "engine/lookup/PreparedCovers.h"
#include "engine/lookup/WebFetcher.h"

namespace sonvale::engine::lookup {
namespace {

// Bounds of what an answer may weigh: a page of search results or a release of many discs, and a
// cover in its original size.
constexpr size_t kMaxJsonBytes = 4 << 20;
constexpr size_t kMaxImageBytes = 16 << 20;

bool isSearch(const std::string& body) { return holdsArray(body, "recordings"); }
bool isRelease(const std::string& body) { return holdsArray(body, "media"); }
bool isCoverIndex(const std::string& body) { return holdsArray(body, "images"); }
bool isFingerprintMatch(const std::string& body)
{
    return holdsArray(body, "results") && textOf(parseJson(body), "status") == "ok";
}

// A cover is kept only when it is a JPEG or PNG whose header gives a size within the decoder's
// bounds: a page in its place, noise behind a signature or a picture of a billion pixels is none.
// Whether it decodes whole is found out once per address, when it is prepared (PreparedCovers).
bool isPicture(const std::string& body)
{
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    const std::optional<artwork::PictureType> type = artwork::pictureTypeOf(bytes);
    if (type != artwork::PictureType::Jpeg && type != artwork::PictureType::Png)
        return false;
    const std::optional<artwork::PictureGeometry> geometry = artwork::pictureGeometryOf(bytes);
    return geometry && geometry->width > 0 && geometry->height > 0 &&
           std::int64_t{geometry->width} * geometry->height <= artwork::ArtworkDecoder::kMaxPixels;
}

constexpr AnswerKind kSearch{kMaxJsonBytes, isSearch, false, "MusicBrainz"};
constexpr AnswerKind kRelease{kMaxJsonBytes, isRelease, false, "MusicBrainz"};
constexpr AnswerKind kFingerprint{kMaxJsonBytes, isFingerprintMatch, false, "AcoustID"};
// The Cover Art Archive documents redirects: its indexes and images are served from elsewhere.
constexpr AnswerKind kCoverIndex{kMaxJsonBytes, isCoverIndex, true, "the Cover Art Archive"};
constexpr AnswerKind kCover{kMaxImageBytes, isPicture, true, "the Cover Art Archive"};

// Releases of fingerprint results tried before giving up.
constexpr size_t kMaxFingerprintReleases = 3;

} // namespace

WebTagFinder::WebTagFinder(WebFetcher& fetcher, PreparedCovers& covers, WebServiceAddresses addresses,
                           ServiceOutages* outages)
    : fetcher_(fetcher), covers_(covers), addresses_(std::move(addresses)), outages_(outages)
{
}

WebFetcher::Answer WebTagFinder::get(const std::string& url, const AnswerKind& kind, const std::atomic<bool>& stop)
{
    WebFetcher::Answer answer = fetcher_.get(url, kind, stop, outages_);
    if (failure_.empty())
        failure_ = answer.failure;
    return answer;
}

std::optional<WebTagFinder::Found> WebTagFinder::byFacts(const TrackFacts& facts, const std::atomic<bool>& stop)
{
    const std::string url = MusicBrainzSearch::url(addresses_.musicBrainz, facts);
    if (url.empty())
        return std::nullopt;
    const WebFetcher::Answer answer = get(url, kSearch, stop);
    if (!answer.found())
        return std::nullopt;
    const std::optional<ReleaseChoice> choice = MusicBrainzSearch::bestChoice(answer.body, facts);
    return choice ? release(*choice, stop) : std::nullopt;
}

std::optional<WebTagFinder::Found> WebTagFinder::byFingerprint(const std::string& fingerprint, int durationSeconds,
                                                               const std::atomic<bool>& stop)
{
    if (!canFingerprint() || fingerprint.empty() || durationSeconds <= 0)
        return std::nullopt;
    const WebFetcher::Answer answer = get(
        AcoustIdAnswer::url(addresses_.acoustId, addresses_.acoustIdKey, fingerprint, durationSeconds), kFingerprint,
        stop);
    if (!answer.found())
        return std::nullopt;
    const std::vector<ReleaseChoice> choices = AcoustIdAnswer::choices(answer.body);
    for (size_t i = 0; i < choices.size() && i < kMaxFingerprintReleases && !stop; ++i)
        if (std::optional<Found> found = release(choices[i], stop))
            return found;
    return std::nullopt;
}

std::optional<WebTagFinder::Found> WebTagFinder::release(const ReleaseChoice& choice, const std::atomic<bool>& stop)
{
    const WebFetcher::Answer answer =
        get(MusicBrainzRelease::url(addresses_.musicBrainz, choice.releaseId), kRelease, stop);
    if (!answer.found())
        return std::nullopt;
    FoundFields fields = MusicBrainzRelease::trackFields(answer.body, choice.recordingId);
    if (fields.empty())
        return std::nullopt;
    return Found{std::move(fields), choice.releaseId};
}

std::string WebTagFinder::frontCover(const std::string& releaseId, int maxSize, const std::atomic<bool>& stop)
{
    const WebFetcher::Answer index = get(CoverArtIndex::url(addresses_.coverArt, releaseId), kCoverIndex, stop);
    if (!index.found())
        return {};
    const auto coverAt = [&](const std::string& address) {
        return covers_.cover(address, maxSize, [&] {
            WebFetcher::Answer picture = get(address, kCover, stop);
            return picture.found() ? std::move(picture.body) : std::string();
        }, stop);
    };
    const std::string chosen = CoverArtIndex::frontImage(index.body, maxSize);
    if (chosen.empty())
        return {};
    if (std::string cover = coverAt(chosen); !cover.empty())
        return cover;
    // An original too large to fetch, or no picture we can embed: its largest thumbnail instead.
    const std::string largest = CoverArtIndex::largestFrontThumbnail(index.body);
    if (largest.empty() || largest == chosen || stop)
        return {};
    return coverAt(largest);
}

} // namespace sonvale::engine::lookup
