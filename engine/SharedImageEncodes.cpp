/*
 * Plans which tracks of a batch share one encode of their image, and gives each track that encode.
 * plan groups tracks of kind Convert that have a span and are not remote by local source path. It
 * makes one SharedImageEncode per image with two or more such tracks, covering their whole
 * stretch. Through holdsBack, the first track of an image decides with encodeOnce whether the
 * image stays shared. A declined image is erased from the map, so its tracks convert singly. One
 * mutex guards the map, and an encode lives on while any track holds its shared pointer.
 */
#include "engine/SharedImageEncodes.h"

#include <algorithm>
#include <variant>

#include "engine/TQKitConversionListItem.h"
#include "platform/tqkit/TQM4ASettingsRecord.h"

namespace sonvale::engine {
namespace {

using Item = TQKitConversionListItem;

bool isImageTrack(const Item& item)
{
    return item.kind() == Item::Kind::Convert && item.origin().span && !(item.flags() & Item::kRemote);
}

// The stretch of the image the tracks cover, from the first one's start to the last one's end.
SourceSpan stretchOf(const std::vector<const Item*>& tracks)
{
    // endFrame starts at 0 and grows to the largest end; once a span has no end it becomes empty
    // and stays so, because the check below then skips every later track.
    SourceSpan stretch{tracks.front()->origin().span->startFrame, 0};
    for (const Item* track : tracks) {
        const SourceSpan& span = *track->origin().span;
        stretch.startFrame = std::min(stretch.startFrame, span.startFrame);
        if (stretch.endFrame)
            stretch.endFrame = span.endFrame ? std::optional(std::max(*stretch.endFrame, *span.endFrame)) : std::nullopt;
    }
    return stretch;
}

} // namespace

bool SharedImageEncodes::suits(const BatchSettings& settings)
{
    // get_if gives null when the options hold another format's type, which fails the check.
    const auto* m4a = std::get_if<M4aOptions>(&settings.output.options);
    return settings.output.format == OutputFormat::M4a && m4a && m4a->codec != kTQM4ACodecALAC
           && m4a->bitRateMode != kTQM4ABitRateVariable && m4a->sampleRate == 0 && !settings.effects.changesAudio();
}

std::shared_ptr<SharedImageEncode> SharedImageEncodes::forItem(const Item& item)
{
    std::lock_guard lock(mutex_);
    if (!isImageTrack(item))
        return nullptr;
    const auto found = byImage_.find(item.localSourcePath());
    return found == byImage_.end() ? nullptr : found->second;
}

bool SharedImageEncodes::holdsBack(const Item& item, const std::function<bool(const std::string&)>& encodeOnce)
{
    const std::shared_ptr<SharedImageEncode> encode = forItem(item);
    if (!encode)
        return false;
    // encodeOnce is asked only while no track has been taken; a refusal erases the image, so its
    // later tracks get null from forItem and convert on their own.
    if (encode->untouched() && !encodeOnce(item.localSourcePath())) {
        std::lock_guard lock(mutex_);
        byImage_.erase(item.localSourcePath());
        return false;
    }
    // Later tracks are held back while the encode runs and go at once after it is Done.
    return !encode->startsTrackNow();
}

void SharedImageEncodes::plan(const std::vector<Item*>& items, const BatchSettings& settings)
{
    std::lock_guard lock(mutex_);
    // Each plan replaces the previous batch's encodes, and unsuitable settings leave the map
    // empty.
    byImage_.clear();
    if (!suits(settings))
        return;
    std::map<std::string, std::vector<const Item*>> tracksByImage;
    for (const Item* item : items)
        if (isImageTrack(*item))
            tracksByImage[item->localSourcePath()].push_back(item);
    for (const auto& [image, tracks] : tracksByImage) {
        // A lone track of an image shares nothing and is converted on its own.
        if (tracks.size() < 2)
            continue;
        // The job spans from the first track's start to the last one's end and records every
        // track's start, which decides where the encode is bridged.
        ItemJob job{.sourcePath = image, .settings = settings.output, .span = stretchOf(tracks),
                    .transferTags = false, .stripTags = true};
        for (const Item* track : tracks)
            job.trackStartFrames.push_back(track->origin().span->startFrame);
        byImage_[image] = std::make_shared<SharedImageEncode>(std::move(job), int(tracks.size()));
    }
}

void SharedImageEncodes::clear()
{
    std::lock_guard lock(mutex_);
    byImage_.clear();
}

} // namespace sonvale::engine
