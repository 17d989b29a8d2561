#include "engine/lookup/PreparedCovers.h"

#include <chrono>
#include <cstdint>
#include <span>

#include "engine/artwork/ArtworkConverter.h"
#include "engine/artwork/PictureSignature.h"
#include "engine/lookup/WebCache.h"

namespace sonvale::engine::lookup {
namespace {

// How often an item waiting for another's cover looks at its stop flag.
constexpr std::chrono::milliseconds kStopCheck{100};

// The picture at the asked size, JPEG or PNG; empty when it is neither or does not decode.
std::string prepare(const std::string& picture, int maxSize)
{
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size());
    const std::optional<artwork::PictureType> type = artwork::pictureTypeOf(bytes);
    if (type != artwork::PictureType::Jpeg && type != artwork::PictureType::Png)
        return {};
    artwork::ConvertedArtwork converted;
    if (!artwork::ArtworkConverter::convert(bytes, {artwork::ArtworkFormat::Keep, maxSize}, converted))
        return {};
    return converted.changed ? std::string(converted.bytes.begin(), converted.bytes.end()) : picture;
}

} // namespace

std::string PreparedCovers::cover(const std::string& address, int maxSize, const std::function<std::string()>& fetch,
                                  const std::atomic<bool>& stop)
{
    std::unique_lock lock(preparing_, std::defer_lock);
    while (!lock.try_lock_for(kStopCheck))
        if (stop)
            return {};
    // "Clear Caches" clears these too.
    if (const unsigned clears = WebCache::clearCount(); clears != clearsSeen_) {
        kept_.clear();
        keptBytes_ = 0;
        clearsSeen_ = clears;
    }
    if (const Kept* kept = find(address, maxSize))
        return kept->cover;
    const std::string fetched = fetch();
    // No answer is asked for again by the next item; a picture that does not decode is not.
    if (stop || fetched.empty())
        return {};
    std::string cover = prepare(fetched, maxSize);
    keep({address, maxSize, cover});
    return cover;
}

const PreparedCovers::Kept* PreparedCovers::find(const std::string& address, int maxSize)
{
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->address == address && it->maxSize == maxSize) {
            kept_.splice(kept_.begin(), kept_, it);
            return &kept_.front();
        }
    return nullptr;
}

void PreparedCovers::keep(Kept kept)
{
    keptBytes_ += kept.cover.size();
    kept_.push_front(std::move(kept));
    while (keptBytes_ > kMaxKeptBytes && kept_.size() > 1) {
        keptBytes_ -= kept_.back().cover.size();
        kept_.pop_back();
    }
}

} // namespace sonvale::engine::lookup
