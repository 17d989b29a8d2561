#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/DestinationPlanner.h"
#include "engine/FileIdentity.h"
#include "engine/ItemRunner.h"
#include "engine/PageMediaFinder.h"
#include "engine/SourceFileAttributes.h"
#include "engine/TagLookup.h"
#include "engine/UrlDownloader.h"
#include "engine/WorkerFolder.h"
#include "engine/lists/ResultPlaylistEntry.h"
#include "platform/system/FileDescriptor.h"

class TQKitConversionListItem;

namespace sonvale::engine {

class Batch;

// Carries one item of a running batch from start to completion on a converter worker: fetch a
// remote source (the media of a web page through its finder), ask whoever shows the batch for tags and the
// lookup service for missing ones, run the job, move the result
// into its place under the overwrite policy (giving it its source's dates and file manager notes
// when tags are transferred), and complete the item with its name and flags. Every
// way out completes the item and removes the item's temporary files.
class ItemTask final {
public:
    ItemTask(Batch& batch, TQKitConversionListItem& item, ItemRunner& runner, TagLookup& lookup,
             DestinationPlanner::PatternRenderer renderer, const DownloadLimits& downloads,
             const PageMediaFinder::Options& pageFinder, WorkerFolder& workerFolder);
    ~ItemTask();
    ItemTask(const ItemTask&) = delete;
    ItemTask& operator=(const ItemTask&) = delete;

    void run();

private:
    void runSteps();
    // Notes what the result takes over from the source's file, before anything reads it.
    void readSourceAttributes();
    Status prepareWorkFolder();
    Status fetchRemoteSource();
    // The page's media this item converts: the first it offers; the others become items of the batch.
    Status findPageMedia(const std::filesystem::path& pageFile);
    Status fetchPageMedia(const PageMedia& media);
    UrlDownloader::Events downloadEvents();
    std::optional<TagSet> askApplicationForTags();
    std::optional<Fingerprint> fingerprint();
    ItemJob jobFor(const std::filesystem::path& output);
    ItemOutcome runJob(ItemJob job, const ItemRunner::Progress& progress);
    void convert();
    void copy();
    // Moves the finished temporary file to `wanted` and completes the item.
    void place(const std::filesystem::path& temporary, const std::filesystem::path& wanted, const std::string& done);
    // Completes the item as skipped for the file `existing` in its result's place.
    void skipFor(const std::filesystem::path& existing);
    void fail(const Status& why);
    // Fails the item when the batch's destination folder, which its items wrote into, has gone: it
    // is not made again (an unmounted disk would have its results written below its mount point).
    bool failedForGoneDestination();
    // Makes `folder` inside the folder the user chose, never through a link planted there;
    // `opened`, when given, receives it open.
    Status makeFolder(const std::filesystem::path& folder, FileDescriptor* opened = nullptr) const;
    // Makes `folder` and the result's temporary file in it; false when the item failed instead.
    bool openTemporaryIn(const std::filesystem::path& folder);
    DestinationPlanner::Request request(const std::string& extension, TagSet tags = {}) const;

    Batch& batch_;
    TQKitConversionListItem& item_;
    ItemRunner& runner_;
    TagLookup& lookup_;
    const BatchSettings& settings_;
    DestinationPlanner planner_;
    const DownloadLimits& downloads_;
    const PageMediaFinder::Options& pageFinder_;
    WorkerFolder& workerFolder_;
    std::filesystem::path workFolder_; // its worker's folder, empty when the item began ("_PATH_TEMP")
    std::filesystem::path temporary_;  // the result being written, inside the destination
    std::optional<FileIdentity> temporaryFile_; // the file created there, the only one that may take its place
    std::optional<lists::ResultPlaylistEntry> playlistEntry_; // of a converted result, once known
    std::optional<PageMedia> pageMedia_; // what a web page address turned out to offer
    // The local source's times and desktop notes, for its result when tags are transferred.
    std::optional<SourceFileAttributes> sourceAttributes_;
    bool damaged_ = false;                // the result stands silence in for damaged source audio
    std::string lookupFailure_;           // why the web tag services left tags or the cover missing
};

} // namespace sonvale::engine
