#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/BatchEvents.h"
#include "engine/BatchSettings.h"
#include "engine/LeftOutFile.h"
#include "engine/PageMedia.h"
#include "engine/SharedImageEncodes.h"
#include "engine/TQKitConversionListItem.h"
#include "engine/lookup/ServiceOutages.h"

namespace sonvale::engine {

// One batch: its sources as items, its settings and its state; which item runs next (holding back
// what would wait for another item), the encodes its tracks share, what its items learn together
// about failing web tag services, and its end (playlists, sources to the Trash). Shared by its
// owner and the converter while it runs. Thread-safe: the application's threads and the
// converter's workers use it at once.
class Batch final {
public:
    explicit Batch(std::shared_ptr<BatchEvents> events);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void setSettings(const BatchSettings& settings);
    BatchSettings settings() const;
    BatchEvents& events() const { return *events_; }

    // Adds the items of these sources; a source (or a file inside a folder) already in the batch is
    // not added again. Asks whether to accept every file to convert. Of `flagsWord`, bit 17
    // (kNoWebPages) goes to the remote items.
    void addSources(const std::vector<std::string>& sources, uint32_t flagsWord = 0);
    // The media a running web page item found beyond its first: an item each, converted like the
    // others of the batch, opening the same page.
    void addPageMedia(const TQKitConversionListItem& page, const std::vector<PageMedia>& media);

    std::vector<TQKitConversionListItem*> items() const;
    // The files of source folders the batch leaves out, each as a row that ended with the reason;
    // never converted and not among items().
    std::vector<TQKitConversionListItem*> leftOutItems() const;
    std::vector<LeftOutFile> leftOutFiles() const;
    size_t itemCount() const;
    size_t acceptedCount() const;
    size_t succeededCount() const;
    size_t pendingCount() const;
    bool hasResults() const;
    // batch_sources flags.
    uint32_t sourceFlags() const;
    uint64_t totalBytes() const;
    uint64_t doneBytes() const;
    double secondsRemaining() const;
    // The folder results go to: the destination, or the folder of the first local source when
    // they go beside their sources; false when there is none.
    bool outputFolder(std::string& folder) const;
    // The folders results will be written to, each once.
    std::vector<std::string> resultFolders() const;
    // Whether looking artwork and tags up on the network could add something: some local file of
    // the batch that is to be converted lacks its front cover or a main tag, and names enough to be
    // looked up by, or a fingerprint service is configured (a sample of the first items is read).
    bool couldUseNetworkTags() const;

    BatchState state() const { return state_.load(); }
    bool isStopped() const { return stopFlag_.load(); }
    // Stops the batch: running items end at once and leave no partial files; the state goes to
    // Stopping and then, once no item runs any more, to Finished.
    void stop();

    // The converter's side. The settings are read once, as they stand when the conversion starts;
    // false when there is nothing to run (a batch starts once; an empty or stopped one finishes).
    // `workers`: how many items the converter runs at once.
    bool beginConversion(size_t workers);
    const BatchSettings& runningSettings() const { return running_; }
    const std::atomic<bool>& stopFlag() const { return stopFlag_; }
    // What the batch's items learn together about failing web tag services.
    lookup::ServiceOutages& lookupOutages() { return lookupOutages_; }
    // The next item to convert (marked as running), or null when none is left or the batch
    // stopped. Tells nothing, so the converter may hold its own lock.
    TQKitConversionListItem* takeNextItem(bool& first);
    // Reports an item taken by takeNextItem (the converting state after the first one).
    void announceItemStarted(bool first);
    // Items not taken yet.
    size_t untakenCount() const;
    // With folders organized by tags, the folder that the results of the converted files beside
    // `copy` (in its source folder) went to, once every one of them is done: a copied image or text
    // goes there. None without organized folders, when no such result was written, or once the
    // batch stopped.
    std::optional<std::string> resultFolderBeside(const TQKitConversionListItem& copy);
    void itemFinished(TQKitConversionListItem* item);
    // The item now converts from this local file (a downloaded copy): its size joins the total.
    void setLocalSource(TQKitConversionListItem& item, std::string path);
    bool hasWorkLeft() const;
    void reportProgress();
    // Results of this batch: while the returned lock is held, no other item of the batch places a
    // result; a name the batch already wrote is never overwritten by another of its items.
    std::unique_lock<std::mutex> lockResultPlacement();
    bool wroteResult(const std::string& path) const;
    void addWrittenResult(const std::string& path);
    // An item of the batch has written into the destination folder: from then on it has to stay.
    void noteDestinationInUse() { destinationInUse_ = true; }
    bool destinationInUse() const { return destinationInUse_; }
    // The encode of its image that a track of the batch is cut from; null when it is converted on
    // its own.
    std::shared_ptr<SharedImageEncode> sharedEncodeFor(const TQKitConversionListItem& item)
    {
        return sharedEncodes_.forItem(item);
    }
    // What the end of the batch could not do (write a playlist, move a source to the Trash).
    std::vector<std::string> finishingProblems() const;

private:
    bool defersCopies() const;
    size_t untakenLocked() const;
    bool encodesOnceLocked(TQKitConversionListItem& first, const std::string& image);
    // Records the sources not seen before and the kinds of source they are; returns them.
    std::vector<std::string> claimNewSources(const std::vector<std::string>& sources, bool asSourceFolder);
    bool hasItemFor(const std::string& path) const;
    // Folders among `sources` that left files out while the batch did not accept every file: now
    // that it does, they are walked again, and what they left out is forgotten.
    std::vector<std::string> foldersToWalkAgain(const std::vector<std::string>& sources);
    void addLeftOut(const std::vector<LeftOutFile>& files);
    void finishOnce();
    std::string defaultPlaylistName() const;
    void announceTitle();
    void setState(BatchState state);

    const std::shared_ptr<BatchEvents> events_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TQKitConversionListItem>> items_;
    std::vector<LeftOutFile> leftOutFiles_;
    std::vector<std::unique_ptr<TQKitConversionListItem>> leftOutItems_; // by leftOutFiles_
    // Rows of files left out by an earlier walk: kept alive, as a window's table may still show them.
    std::vector<std::unique_ptr<TQKitConversionListItem>> forgottenLeftOut_;
    std::set<std::string> knownSources_;
    std::mutex placementMutex_;
    std::set<std::string> writtenResults_; // guarded by placementMutex_
    std::atomic<bool> destinationInUse_{false};
    uint32_t nextItemId_ = 1;
    uint32_t sourceFlags_ = 0;
    BatchSettings settings_;
    BatchSettings running_;
    bool started_ = false;
    size_t workers_ = 1;
    size_t nextToRun_ = 0;
    bool anyTaken_ = false;
    // Copies held back until every other item was taken (resultFolderBeside waits for those).
    std::deque<TQKitConversionListItem*> deferredCopies_;
    // Tracks held back while another track encodes their image, so that the workers run other items.
    std::deque<TQKitConversionListItem*> deferredTracks_;
    std::condition_variable itemDone_; // with mutex_
    std::vector<TQKitConversionListItem*> itemsInProgress_;
    // Byte sums kept as items come, learn their size and finish, so that the window's progress
    // line never reads the file system.
    uint64_t totalBytes_ = 0;
    uint64_t finishedBytes_ = 0;
    double finishedItemsDone_ = 0; // the finished items' share of the progress, in items
    std::chrono::steady_clock::time_point startedAt_;
    std::atomic<BatchState> state_{BatchState::NotStarted};
    std::atomic<bool> stopFlag_{false};
    std::atomic<bool> finished_{false};
    std::vector<std::string> finishingProblems_; // guarded by mutex_
    lookup::ServiceOutages lookupOutages_;
    SharedImageEncodes sharedEncodes_;
};

} // namespace sonvale::engine
