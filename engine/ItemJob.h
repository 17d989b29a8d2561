#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/OutputSettings.h"
#include "engine/SharedEncodeSlice.h"
#include "engine/SourceSpan.h"
#include "engine/TagSet.h"
#include "engine/artwork/ArtworkOptions.h"
#include "engine/effects/EffectsSettings.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// One item's work as the converter hands it to a conversion service (or runs it in-process):
// convert `sourcePath` into `outputPath` and tag the result. The output path is a temporary name
// inside the destination; naming the result and renaming it belong to the converter.
// Where missing tags are read from file and folder names: the path and the folder above which
// names carry no tags. The batch's renaming patterns say how results are to be named, not how the
// sources were, so names are read with the usual layouts only.
struct PathTagsSource {
    std::string path; // empty: no tags from names
    std::string baseFolder;
};

struct ItemJob {
    std::string sourcePath;
    std::string outputPath;
    OutputSettings settings;
    std::optional<SourceSpan> span; // a track of a disc image: only that part of the source
    effects::EffectsSettings effects;
    bool transferTags = true;
    bool stripTags = false;
    PathTagsSource tagsFromPath;
    artwork::ArtworkOptions artwork;
    // Tags the application answered for this item (list callback 17); they replace the source's.
    std::optional<TagSet> replacementTags;
    // The track's own tags from its CUE sheet: they win over the image's.
    TagSet trackTags;
    // Tags a lookup service found: they fill only what the source lacks.
    TagSet lookedUpTags;
    // A track whose frames are cut from an encode of its image that the batch's tracks share.
    std::optional<SharedEncodeSlice> sharedEncode;
    // An encode of an image that a batch's tracks will be cut from: where they start, in CD frames.
    std::vector<int64_t> trackStartFrames;
    // Instead of converting, the source's fingerprint for a lookup (no output is written).
    bool fingerprintOnly = false;
    // The worker's private folder, where the conversion keeps what it decodes between its passes;
    // empty: beside the result.
    std::string workFolder;

    std::string toJson() const;
    static Status fromJson(const std::string& text, ItemJob& job);
};

// What came of an item's job.
struct ItemOutcome {
    Status status = Status::success();
    std::vector<std::string> notes;  // options that could not be honoured as asked
    std::string damage;              // what of a damaged source stands as silence; empty when intact
    TagSet namingTags;               // the tags that name and file the result
    std::string extension;           // of the result
    int64_t durationMs = 0;          // of the result, or of the source of a fingerprint job
    std::string fingerprint;         // of a fingerprint job

    std::string toJson() const;
    static Status fromJson(const std::string& text, ItemOutcome& outcome);
};

} // namespace sonvale::engine
