#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/BatchEvents.h"
#include "engine/BatchSettings.h"
#include "engine/TQKitConversionListItem.h"
#include "platform/tqkit/TQTaskInfoRecord.h"

namespace sonvale::engine {
class Batch;
}

// List callback: (type, data, context) -> answer. Types and their data:
//  0 double* list progress       1 const char* file name: accept it? (non-zero = yes; synchronous)
//  2 int32_t* list state          3 int32_t* list state          4 none: render the top line
//  6 double* progress value       7, 8 none: indeterminate on/off
//  9, 10 const char* status text  11 double* bytes downloaded   12 none: calculating size
//  13 const char* server          14 none: waiting              15 TQKitTitleRecord*
//  16, 17 TQKitTagList*: tags of one file before they are written (synchronous)
//  18 none: items were added while converting (the media of a web page)
using TQKitListCallback = int (*)(uint32_t type, void* data, void* context);
// A tag list of one file: (name, value) pairs in order.
using TQKitTagList = sonvale::engine::BatchTagList;
// (context, result path, data) -> true to go on.
using TQKitResultCallback = bool (*)(void* context, const char* path, void* data);
// (item's source path, item flags, result code, context) -> true to go on.
using TQKitItemEnumerator = bool (*)(const char* path, uint32_t flags, int resultCode, void* context);

struct TQKitTitleRecord {
    std::string path;
    std::string title;
    std::string secondTitle;
    uint8_t flag = 0;
};

// The application's handle on one batch of the engine (sonvale::engine::Batch): the batch record
// it was filled from, its destination's access data and its callback. Reference counted: the
// creator holds one reference, every holder takes its own; the converter holds the batch itself
// while it runs it. Thread-safe.
class TQKitConversionList final {
public:
    enum State : int32_t { NotStarted = 0, Waiting = 1, Converting = 2, Stopping = 3, Finished = 4 };
    // List flags.
    static constexpr uint32_t kSingleFile = sonvale::engine::batch_sources::kSingleFile;
    static constexpr uint32_t kHasFolder = sonvale::engine::batch_sources::kHasFolder;
    static constexpr uint32_t kHasRemote = sonvale::engine::batch_sources::kHasRemote;
    static constexpr uint32_t kResultsBesideSources = sonvale::engine::batch_sources::kResultsBesideSources;

    TQKitConversionList();
    TQKitConversionList(const TQKitConversionList&) = delete;
    TQKitConversionList& operator=(const TQKitConversionList&) = delete;

    void retain();
    void release(); // deletes the handle with the last reference

    sonvale::engine::Batch& batch() const { return *batch_; }
    const std::shared_ptr<sonvale::engine::Batch>& sharedBatch() const { return batch_; }

    // The batch record: a copy is kept, and the batch's settings are read from it.
    void setTaskInfo(const TQTaskInfoRecord& record);
    TQTaskInfoRecord taskInfo() const;
    void setDestinationAccess(std::vector<uint8_t> data);
    void setCallback(TQKitListCallback callback, void* context);
    // The application lets go: stops the batch and removes the callback (waiting for calls already
    // running on other threads).
    void detach();

private:
    class CallbackEvents;
    ~TQKitConversionList();

    std::atomic<int> references_{1};
    mutable std::mutex mutex_;
    TQTaskInfoRecord record_;
    std::vector<uint8_t> destinationAccess_;
    const std::shared_ptr<CallbackEvents> events_;
    const std::shared_ptr<sonvale::engine::Batch> batch_;
};

void TQKitConversionListCreate(TQKitConversionList** out);
void TQKitConversionListRetain(TQKitConversionList* list);
void TQKitConversionListRelease(TQKitConversionList* list);
void TQKitConversionListSetDestination(TQKitConversionList* list, const void* accessData, size_t length);
// The engine's batch settings; the record calls map onto these.
void TQKitConversionListSetBatchSettings(TQKitConversionList* list, const sonvale::engine::BatchSettings& settings);
sonvale::engine::BatchSettings TQKitConversionListGetBatchSettings(const TQKitConversionList* list);
// Stores a copy of the record; fills the caller's record with the list's copy.
void TQKitConversionListSetTaskInfo(TQKitConversionList* list, const TQTaskInfoRecord* record);
void TQKitConversionListGetTaskInfo(const TQKitConversionList* list, TQTaskInfoRecord* record);
void TQKitConversionListSetCallback(TQKitConversionList* list, TQKitListCallback callback, void* context);

void TQKitConversionListPrepareSources(TQKitConversionList* list, const std::vector<std::string>& sources);
bool TQKitConversionListHasLocalSources(TQKitConversionList* list, const std::vector<std::string>& sources);
bool TQKitConversionListHasNetworkSources(TQKitConversionList* list, const std::vector<std::string>& sources);
bool TQKitConversionListSourcesAccessible(TQKitConversionList* list, const std::vector<std::string>& sources);
bool TQKitConversionListFolderNeedingAccess(TQKitConversionList* list, const std::vector<std::string>& sources,
                                            std::string& folder);
double TQKitConversionListScanValue(TQKitConversionList* list);
void TQKitConversionListAddSources(TQKitConversionList* list, const std::vector<std::string>& sources,
                                   uint32_t flagsWord, double scanValue);
bool TQKitConversionListOutputDirectory(TQKitConversionList* list, std::string& folder);
bool TQKitConversionListDestinationNeedsAccess(TQKitConversionList* list);
bool TQKitConversionListCollectFolders(TQKitConversionList* list, int kind, std::vector<std::string>& folders);
uint32_t TQKitConversionListFlags(const TQKitConversionList* list, int which);

size_t TQKitConversionListItemCount(const TQKitConversionList* list);
size_t TQKitConversionListAcceptedCount(const TQKitConversionList* list);
size_t TQKitConversionListSucceededCount(const TQKitConversionList* list);
size_t TQKitConversionListPendingCount(const TQKitConversionList* list);
size_t TQKitConversionListExtraCount(const TQKitConversionList* list);
uint64_t TQKitConversionListTotalBytes(const TQKitConversionList* list);
uint64_t TQKitConversionListDoneBytes(const TQKitConversionList* list);
double TQKitConversionListSecondsRemaining(const TQKitConversionList* list);
void TQKitConversionListGetItems(const TQKitConversionList* list, std::vector<TQKitConversionListItem*>& items);
// The rows of the files of source folders the batch leaves out (not among its items).
void TQKitConversionListGetLeftOutItems(const TQKitConversionList* list, std::vector<TQKitConversionListItem*>& items);
// One line saying how many files of the source folders were left out and why; empty for none.
std::string TQKitConversionListLeftOutSummary(const TQKitConversionList* list);
void TQKitConversionListEnumerateItems(const TQKitConversionList* list, TQKitItemEnumerator callback, void* context,
                                       int reserved);
bool TQKitConversionListHasResults(const TQKitConversionList* list);
// Whether looking artwork and tags up on the network could add something: some local file of the
// batch that is to be converted lacks its front cover or a main tag, and names enough to be looked
// up by (its artist and title, or artist, album and track), or a fingerprint service is configured
// (a sample of the first items is read).
bool TQKitArtworkDownloadUseful(const TQKitConversionList* list);
void TQKitConversionListEnumerateResults(const TQKitConversionList* list, TQKitResultCallback callback,
                                         void* context, void* data);

int32_t TQKitConversionListState(const TQKitConversionList* list);
bool TQKitConversionListIsStopped(const TQKitConversionList* list);
void TQKitConversionListStop(TQKitConversionList* list);
void TQKitConversionListDetach(TQKitConversionList* list);
