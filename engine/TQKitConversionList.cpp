/*
 * Implements the C-style list interface over an engine Batch. Each TQKitConversionList owns a
 * Batch and a CallbackEvents, which turns the batch's events into numbered callbacks. The list is
 * reference-counted by hand. Most free functions check for a null list and forward to the batch,
 * falling back to zero, empty or false when it is null. Settings arrive either directly or through
 * a task record, which is kept under mutex_ and mapped into batch settings. The callback can be
 * swapped or cleared at any time through a CallbackGate.
 */
#include "engine/TQKitConversionList.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "engine/Batch.h"
#include "engine/CallbackGate.h"
#include "engine/SourceScanner.h"
#include "engine/TaskInfoMapping.h"

namespace {

namespace fs = std::filesystem;
using sonvale::engine::Batch;
using sonvale::engine::BatchSettings;
using sonvale::engine::BatchState;
using sonvale::engine::SourceScanner;

// The state numbers callers see are the batch's own, so state() and stateChanged pass BatchState
// through a plain cast.
static_assert(TQKitConversionList::NotStarted == int32_t(BatchState::NotStarted)
              && TQKitConversionList::Waiting == int32_t(BatchState::Waiting)
              && TQKitConversionList::Converting == int32_t(BatchState::Converting)
              && TQKitConversionList::Stopping == int32_t(BatchState::Stopping)
              && TQKitConversionList::Finished == int32_t(BatchState::Finished));

} // namespace

// The batch's events as list callbacks.
class TQKitConversionList::CallbackEvents final : public sonvale::engine::BatchEvents {
public:
    // The callback travels through the gate as a generic function pointer and is cast back in
    // notify. Once it is null, notifications return -1 without calling anything.
    void replace(TQKitListCallback callback, void* context)
    {
        gate_.replace({reinterpret_cast<sonvale::engine::CallbackGate::AnyFunction>(callback), context});
    }

    // Type 1 carries the file name, and an answer of 0 leaves the file out. With no callback,
    // notify gives -1, so every file is accepted.
    bool acceptsFile(const std::string& name) override { return notify(1, const_cast<char*>(name.c_str())) != 0; }
    void progressChanged(double fraction) override { notify(0, &fraction); }
    void stateChanged(BatchState state) override
    {
        int32_t value = int32_t(state);
        notify(2, &value);
    }
    void countsChanged() override { notify(4); }
    void searchingFolders(bool searching) override
    {
        // Starting a search sends type 9 with "default", then type 7. Ending one sends type 8,
        // then type 4, so the counts are read again after the search.
        if (searching) {
            notify(9, const_cast<char*>("default"));
            notify(7);
        } else {
            notify(8);
            notify(4);
        }
    }
    void measuringSources() override { notify(12); }
    void connecting(const std::string& host) override { notify(13, const_cast<char*>(host.c_str())); }
    void downloaded(double bytes) override { notify(11, &bytes); }
    void titled(const std::string& source, const std::string& name, bool remote) override
    {
        // The record lives in this stack frame, so the callback must copy anything it keeps before
        // it returns.
        TQKitTitleRecord title{source, name, {}, uint8_t(remote ? 1 : 0)};
        notify(15, &title);
    }
    // The same tag list goes out as type 17 for replacements and 16 otherwise. It is passed by a
    // non-const pointer, so the callback can edit it in place.
    void tagsOfFile(bool replacements, TQKitTagList& tags) override { notify(replacements ? 17 : 16, &tags); }
    void waitingForWorker() override { notify(14); }
    void itemsAdded() override { notify(18); }

private:
    // Calls the list callback on this thread; -1 when none is registered.
    int notify(uint32_t type, void* data = nullptr)
    {
        sonvale::engine::CallbackGate::Call call(gate_);
        auto fn = reinterpret_cast<TQKitListCallback>(call.target().function);
        return fn ? fn(type, data, call.target().context) : -1;
    }

    sonvale::engine::CallbackGate gate_;
};

// batch_ is built from events_, so events_ must be declared, and therefore initialised, before
// batch_.
TQKitConversionList::TQKitConversionList()
    : events_(std::make_shared<CallbackEvents>()), batch_(std::make_shared<Batch>(events_))
{
}

TQKitConversionList::~TQKitConversionList() = default;

void TQKitConversionList::retain()
{
    references_.fetch_add(1);
}

// fetch_sub returns the count before the decrement, so 1 means this call dropped the last
// reference and deletes the list.
void TQKitConversionList::release()
{
    if (references_.fetch_sub(1) == 1)
        delete this;
}

void TQKitConversionList::setTaskInfo(const TQTaskInfoRecord& record)
{
    // The record is kept as given for taskInfo, while the batch gets the mapped settings. Settings
    // set later through TQKitConversionListSetBatchSettings are not written back into this record.
    std::lock_guard lock(mutex_);
    record_ = record;
    batch_->setSettings(sonvale::engine::TaskInfoMapping::fromRecord(record));
}

TQTaskInfoRecord TQKitConversionList::taskInfo() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

void TQKitConversionList::setDestinationAccess(std::vector<uint8_t> data)
{
    std::lock_guard lock(mutex_);
    destinationAccess_ = std::move(data);
}

void TQKitConversionList::setCallback(TQKitListCallback callback, void* context)
{
    events_->replace(callback, context);
}

// The batch is stopped before the callback is cleared. Events raised after the clearing find no
// callback, so they return -1 and any file is then accepted.
void TQKitConversionList::detach()
{
    batch_->stop();
    setCallback(nullptr, nullptr);
}

// A null `out` does nothing; otherwise the caller gets a new list with the reference count its
// initialiser sets.
void TQKitConversionListCreate(TQKitConversionList** out)
{
    if (out)
        *out = new TQKitConversionList;
}

void TQKitConversionListRetain(TQKitConversionList* list)
{
    if (list)
        list->retain();
}

void TQKitConversionListRelease(TQKitConversionList* list)
{
    if (list)
        list->release();
}

// A null data pointer clears the access data whatever `length` is; otherwise `length` bytes are
// copied.
void TQKitConversionListSetDestination(TQKitConversionList* list, const void* accessData, size_t length)
{
    if (list) {
        const auto* bytes = static_cast<const uint8_t*>(accessData);
        list->setDestinationAccess(bytes ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>());
    }
}

void TQKitConversionListSetBatchSettings(TQKitConversionList* list, const BatchSettings& settings)
{
    if (list)
        list->batch().setSettings(settings);
}

BatchSettings TQKitConversionListGetBatchSettings(const TQKitConversionList* list)
{
    return list ? list->batch().settings() : BatchSettings{};
}

void TQKitConversionListSetTaskInfo(TQKitConversionList* list, const TQTaskInfoRecord* record)
{
    if (list && record)
        list->setTaskInfo(*record);
}

void TQKitConversionListGetTaskInfo(const TQKitConversionList* list, TQTaskInfoRecord* record)
{
    if (list && record)
        *record = list->taskInfo();
}

void TQKitConversionListSetCallback(TQKitConversionList* list, TQKitListCallback callback, void* context)
{
    if (list)
        list->setCallback(callback, context);
}

// Nothing to prepare: local paths are read as they are, and addresses are fetched per item.
void TQKitConversionListPrepareSources(TQKitConversionList*, const std::vector<std::string>&) {}

// The list is not consulted. An empty source vector gives false here and in the network check
// below.
bool TQKitConversionListHasLocalSources(TQKitConversionList*, const std::vector<std::string>& sources)
{
    return std::any_of(sources.begin(), sources.end(), [](const auto& s) { return !SourceScanner::isRemote(s); });
}

bool TQKitConversionListHasNetworkSources(TQKitConversionList*, const std::vector<std::string>& sources)
{
    return std::any_of(sources.begin(), sources.end(), [](const auto& s) { return SourceScanner::isRemote(s); });
}

// Sources that do not exist count as accessible; only an existing local source that access()
// refuses to read makes this false.
bool TQKitConversionListSourcesAccessible(TQKitConversionList* list, const std::vector<std::string>& sources)
{
    std::string folder;
    return !TQKitConversionListFolderNeedingAccess(list, sources, folder);
}

// The folder of the first local source that exists but cannot be read.
bool TQKitConversionListFolderNeedingAccess(TQKitConversionList*, const std::vector<std::string>& sources,
                                            std::string& folder)
{
    std::error_code ec;
    for (const auto& s : sources) {
        // Skips remote sources, paths that do not exist (a failed check counts as missing) and
        // paths access() allows to be read.
        if (SourceScanner::isRemote(s) || !fs::exists(s, ec) || ::access(s.c_str(), R_OK) == 0)
            continue;
        // For a file, its parent folder is reported (for example, /a/b/song.flac gives /a/b); a
        // folder is reported as it is.
        folder = fs::is_directory(s, ec) ? s : fs::path(s).parent_path().string();
        return true;
    }
    return false;
}

double TQKitConversionListScanValue(TQKitConversionList*)
{
    return 0;
}

void TQKitConversionListAddSources(TQKitConversionList* list, const std::vector<std::string>& sources,
                                   uint32_t flagsWord, double)
{
    if (list)
        list->batch().addSources(sources, flagsWord);
}

bool TQKitConversionListOutputDirectory(TQKitConversionList* list, std::string& folder)
{
    return list && list->batch().outputFolder(folder);
}

bool TQKitConversionListDestinationNeedsAccess(TQKitConversionList*)
{
    return false;
}

// The folders results will be written to (kind 2), each once.
bool TQKitConversionListCollectFolders(TQKitConversionList* list, int, std::vector<std::string>& folders)
{
    // A null list, or a batch with no result folders, returns false with an empty vector.
    folders = list ? list->batch().resultFolders() : std::vector<std::string>{};
    return !folders.empty();
}

uint32_t TQKitConversionListFlags(const TQKitConversionList* list, int)
{
    return list ? list->batch().sourceFlags() : 0;
}

size_t TQKitConversionListItemCount(const TQKitConversionList* list)
{
    return list ? list->batch().itemCount() : 0;
}

size_t TQKitConversionListAcceptedCount(const TQKitConversionList* list)
{
    return list ? list->batch().acceptedCount() : 0;
}

size_t TQKitConversionListSucceededCount(const TQKitConversionList* list)
{
    return list ? list->batch().succeededCount() : 0;
}

size_t TQKitConversionListPendingCount(const TQKitConversionList* list)
{
    return list ? list->batch().pendingCount() : 0;
}

// Files the pending items write beyond one each. Every track of a CUE sheet and every entry of a
// source playlist is an item of its own, counted by the pending count already, so none.
size_t TQKitConversionListExtraCount(const TQKitConversionList*)
{
    return 0;
}

uint64_t TQKitConversionListTotalBytes(const TQKitConversionList* list)
{
    return list ? list->batch().totalBytes() : 0;
}

uint64_t TQKitConversionListDoneBytes(const TQKitConversionList* list)
{
    return list ? list->batch().doneBytes() : 0;
}

// A null list gives -1 rather than 0.
double TQKitConversionListSecondsRemaining(const TQKitConversionList* list)
{
    return list ? list->batch().secondsRemaining() : -1;
}

bool TQKitArtworkDownloadUseful(const TQKitConversionList* list)
{
    return list && list->batch().couldUseNetworkTags();
}

void TQKitConversionListGetItems(const TQKitConversionList* list, std::vector<TQKitConversionListItem*>& items)
{
    items = list ? list->batch().items() : std::vector<TQKitConversionListItem*>{};
}

void TQKitConversionListGetLeftOutItems(const TQKitConversionList* list, std::vector<TQKitConversionListItem*>& items)
{
    items = list ? list->batch().leftOutItems() : std::vector<TQKitConversionListItem*>{};
}

std::string TQKitConversionListLeftOutSummary(const TQKitConversionList* list)
{
    return list ? sonvale::engine::LeftOutFile::summary(list->batch().leftOutFiles()) : std::string();
}

void TQKitConversionListEnumerateItems(const TQKitConversionList* list, TQKitItemEnumerator callback, void* context,
                                       int)
{
    if (!list || !callback)
        return;
    // Stops at the first false answer. The path pointer is only good for the duration of that
    // callback.
    for (auto* item : list->batch().items())
        if (!callback(item->sourcePath().c_str(), item->flags(), item->resultCode(), context))
            return;
}

bool TQKitConversionListHasResults(const TQKitConversionList* list)
{
    return list && list->batch().hasResults();
}

void TQKitConversionListEnumerateResults(const TQKitConversionList* list, TQKitResultCallback callback,
                                         void* context, void* data)
{
    if (!list || !callback)
        return;
    // Visits every result of every item, in item order. A false answer ends the whole walk, not
    // just the current item's results.
    for (auto* item : list->batch().items())
        for (const auto& entry : item->results())
            if (!callback(context, entry.path.c_str(), data))
                return;
}

int32_t TQKitConversionListState(const TQKitConversionList* list)
{
    return list ? int32_t(list->batch().state()) : 0;
}

bool TQKitConversionListIsStopped(const TQKitConversionList* list)
{
    // A null list counts as stopped.
    return !list || list->batch().isStopped();
}

void TQKitConversionListStop(TQKitConversionList* list)
{
    if (list)
        list->batch().stop();
}

// Stops the batch and drops the callback; the list itself lasts until its last release.
void TQKitConversionListDetach(TQKitConversionList* list)
{
    if (list)
        list->detach();
}
