/*
 * Implements the engine's TQKit converter and conversion-list functions in memory, for the
 * application's tests. Handles given to the application are pointers to StandInConverter,
 * StandInList or StandInItem, cast to the engine's types. Tests script the outcomes through the
 * sonvale::test::engine functions, which they call before the engine is asked, with reset()
 * between tests. Tests then drive items with setItemStatus, setItemProgress and completeItem;
 * these run the registered callbacks on the calling thread. Starting a conversion only records the
 * list in script().started, and the last release of a list deletes it and blanks its entries
 * there. liveListCount and liveConverterCount report the handles created and not yet destroyed.
 */
#include "tests/app/support/TQKitEngineStandIn.h"

#include "engine/TQKitCaches.h"
#include "platform/tqkit/TQTaskInfoRecord.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace {

// One registered callback; replacing it waits for calls running on other threads.
template <class Function>
class StandInCallback {
public:
    // Returns `missing` when nothing is registered, 0 for a void callback, and otherwise the
    // callback's own result. The registered context is passed last, after `args`, and the lock
    // stays held through the call.
    template <class... Args>
    int call(int missing, Args... args)
    {
        std::lock_guard lock(mutex_);
        if (!function_)
            return missing;
        if constexpr (std::is_void_v<decltype(function_(args..., context_))>) {
            function_(args..., context_);
            return 0;
        } else {
            return function_(args..., context_);
        }
    }
    void set(Function function, void* context)
    {
        std::lock_guard lock(mutex_);
        function_ = function;
        context_ = context;
    }
    bool isSet()
    {
        std::lock_guard lock(mutex_);
        return function_ != nullptr;
    }

private:
    std::recursive_mutex mutex_; // a callback may remove itself
    Function function_ = nullptr;
    void* context_ = nullptr;
};

// The stand-in's own handles; the engine's handle types are only ever pointers to these.
struct StandInConverter {};

// `status` and `progress` are atomics, read without a lock. `mutex` guards the completion name,
// the flags and resultPath, which are written together.
struct StandInItem {
    uint32_t id = 0;
    std::string path;
    std::string name;
    std::atomic<int> status{TQKitConversionListItem::NotStarted};
    std::atomic<double> progress{0.0};
    std::mutex mutex;
    uint32_t completionFlags = 0;
    std::string completionName;
    std::string resultPath;
    StandInCallback<TQKitItemCallback> callback;
};

// `references` starts at 1 for the creator. `mutex` guards `record` and `items`. Each item is
// owned through unique_ptr and never removed, so item handles stay valid while the list lives.
struct StandInList {
    std::atomic<int> references{1};
    std::atomic<int32_t> state{TQKitConversionList::NotStarted};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    TQTaskInfoRecord record;
    std::string destination;
    std::vector<std::unique_ptr<StandInItem>> items;
    StandInCallback<TQKitListCallback> callback;
};

// Handles are cast, never dereferenced as the engine's types. Locking works on const handles too.
StandInList* in(const TQKitConversionList* list)
{
    // The const_cast lets const getters lock the list's mutex.
    return reinterpret_cast<StandInList*>(const_cast<TQKitConversionList*>(list));
}
StandInItem* in(const TQKitConversionListItem* item)
{
    return reinterpret_cast<StandInItem*>(const_cast<TQKitConversionListItem*>(item));
}
TQKitConversionListItem* out(StandInItem* item) { return reinterpret_cast<TQKitConversionListItem*>(item); }

// What the test decided; set on the test's thread before the engine is asked.
struct Script {
    // Only `started` is guarded by scriptMutex(); the other fields are read and written without a
    // lock.
    bool converterCreateFails = false;
    bool listCreateFails = false;
    int processCount = 0;
    bool capacityCritical = false;
    bool artworkDownloadUseful = false;
    int cacheClearings = 0;
    std::vector<TQKitConversionList*> started; // guarded by scriptMutex()
};

// Handles alive; lists may go on any thread.
std::atomic<int> liveLists{0};
std::atomic<int> liveConverters{0};

Script& script()
{
    static Script instance;
    return instance;
}

std::mutex& scriptMutex()
{
    static std::mutex mutex;
    return mutex;
}

TQKitConversionList* newList()
{
    auto* list = new StandInList;
    // A new list has one reference and is not started; its record is initialised by
    // TQKitTaskInfoInit.
    TQKitTaskInfoInit(&list->record);
    ++liveLists;
    return reinterpret_cast<TQKitConversionList*>(list);
}

bool isMediaFile(const fs::path& path)
{
    static const std::set<std::string> extensions{".wav", ".mp3", ".m4a", ".flac", ".aiff", ".aif", ".ogg"};
    std::string extension = path.extension().string();
    // Lowercased first, so "Song.MP3" matches ".mp3"; a file with no extension gives "", which
    // never matches.
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    return extensions.count(extension) != 0;
}

std::vector<fs::path> filesOf(const std::string& source)
{
    std::error_code error;
    // Anything that is not a directory, including a missing path or URL text, comes back as one
    // path, unfiltered and unchecked.
    if (!fs::is_directory(source, error))
        return {fs::path(source)};
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(source, error)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    // Sorted, so the order of items and their ids is the same on every run whatever order the
    // directory walk returns.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

namespace sonvale::test::engine {

void reset()
{
    std::lock_guard lock(scriptMutex());
    // Replaces every scripted value at once, the started lists included.
    script() = Script{};
}

void setConverterCreateFails(bool fails) { script().converterCreateFails = fails; }
void setListCreateFails(bool fails) { script().listCreateFails = fails; }
void setProcessCount(int count) { script().processCount = count; }
void setCapacityCritical(bool critical) { script().capacityCritical = critical; }
void setArtworkDownloadUseful(bool useful) { script().artworkDownloadUseful = useful; }
int liveListCount() { return liveLists.load(); }
int liveConverterCount() { return liveConverters.load(); }
int cacheClearingCount() { return script().cacheClearings; }

TQKitConverter* converter()
{
    // One shared converter that TQKitConverterCreate never made; it is not counted in
    // liveConverters and must not go to TQKitConverterDestroy.
    static StandInConverter instance;
    return reinterpret_cast<TQKitConverter*>(&instance);
}

TQKitConversionList* createList(const std::string& destination)
{
    TQKitConversionList* list = newList();
    // Sets the destination in the task record, not the list's `destination` field that
    // listDestination() reads.
    TQKitTaskInfoSetDestination(&in(list)->record, destination.c_str(), destination.size());
    return list;
}

int referenceCount(const TQKitConversionList* list) { return in(list)->references.load(); }
std::string listDestination(const TQKitConversionList* list) { return in(list)->destination; }

// Returns -1 when the list has no callback registered.
int notify(TQKitConversionList* list, uint32_t type, void* data) { return in(list)->callback.call(-1, type, data); }

void setListState(TQKitConversionList* list, int32_t state) { in(list)->state = state; }

std::vector<TQKitConversionList*> startedLists()
{
    std::lock_guard lock(scriptMutex());
    return script().started;
}

std::vector<TQKitConversionListItem*> items(const TQKitConversionList* list)
{
    std::vector<TQKitConversionListItem*> result;
    TQKitConversionListGetItems(list, result);
    return result;
}

void setItemStatus(TQKitConversionListItem* item, int status)
{
    in(item)->status = status;
    // The item callback runs on this thread, with type 1 for a status change; setItemProgress
    // passes 0.
    in(item)->callback.call(0, uint32_t{1}, uintptr_t{0});
}

void setItemProgress(TQKitConversionListItem* item, double progress)
{
    in(item)->progress = progress;
    in(item)->callback.call(0, uint32_t{0}, uintptr_t{0});
}

void completeItem(TQKitConversionListItem* item, const std::string& name, uint32_t flags, const std::string& resultPath)
{
    {
        // The completion details are stored before the status changes, so a callback run by
        // setItemStatus already finds them.
        std::lock_guard lock(in(item)->mutex);
        in(item)->completionName = name;
        in(item)->completionFlags = flags;
        in(item)->resultPath = resultPath;
    }
    in(item)->progress = 1.0;
    setItemStatus(item, TQKitConversionListItem::Completed);
}

bool itemHasCallback(const TQKitConversionListItem* item) { return in(item)->callback.isSet(); }

} // namespace sonvale::test::engine

void TQKitConverterCreate(TQKitConverter** slot)
{
    if (script().converterCreateFails) {
        *slot = nullptr;
        return;
    }
    *slot = reinterpret_cast<TQKitConverter*>(new StandInConverter);
    ++liveConverters;
}

void TQKitConverterDestroy(TQKitConverter** slot)
{
    if (slot == nullptr || *slot == nullptr)
        return;
    // Null slots and null handles are ignored; the slot is cleared so a second destroy does
    // nothing.
    delete reinterpret_cast<StandInConverter*>(*slot);
    *slot = nullptr;
    --liveConverters;
}

int TQKitConverterProcessCount(const TQKitConverter*) { return script().processCount; }

void TQKitClearCaches() { ++script().cacheClearings; }

void TQKitConversionListCreate(TQKitConversionList** out)
{
    if (script().listCreateFails) {
        *out = nullptr;
        return;
    }
    *out = newList();
}

void TQKitConversionListSetDestination(TQKitConversionList* list, const void* accessData, size_t length)
{
    // Copies exactly `length` bytes, so the data need not end in a null byte.
    in(list)->destination.assign(static_cast<const char*>(accessData), length);
}

void TQKitConversionListRetain(TQKitConversionList* list) { ++in(list)->references; }

void TQKitConversionListRelease(TQKitConversionList* list)
{
    // A null list is ignored, and releases above the last only decrement.
    if (list == nullptr || --in(list)->references > 0)
        return;
    {
        // A new list may take the freed one's address; it must not count as started then.
        std::lock_guard lock(scriptMutex());
        // Entries are blanked rather than erased, so positions in startedLists() results stay the
        // same.
        std::replace(script().started.begin(), script().started.end(), list, static_cast<TQKitConversionList*>(nullptr));
    }
    delete in(list);
    --liveLists;
}

void TQKitConversionListSetCallback(TQKitConversionList* list, TQKitListCallback callback, void* context)
{
    in(list)->callback.set(callback, context);
}

void TQKitConversionListSetTaskInfo(TQKitConversionList* list, const TQTaskInfoRecord* record)
{
    std::lock_guard lock(in(list)->mutex);
    in(list)->record = *record;
}

void TQKitConversionListGetTaskInfo(const TQKitConversionList* list, TQTaskInfoRecord* record)
{
    std::lock_guard lock(in(list)->mutex);
    *record = in(list)->record;
}

void TQKitConversionListPrepareSources(TQKitConversionList*, const std::vector<std::string>&) {}

bool TQKitConversionListHasLocalSources(TQKitConversionList*, const std::vector<std::string>& sources)
{
    return std::any_of(sources.begin(), sources.end(), [](const std::string& s) { return s.find("://") == std::string::npos; });
}

bool TQKitConversionListHasNetworkSources(TQKitConversionList*, const std::vector<std::string>& sources)
{
    return std::any_of(sources.begin(), sources.end(), [](const std::string& s) { return s.find("://") != std::string::npos; });
}

bool TQKitConversionListSourcesAccessible(TQKitConversionList*, const std::vector<std::string>&) { return true; }

bool TQKitConversionListFolderNeedingAccess(TQKitConversionList*, const std::vector<std::string>&, std::string&)
{
    return false;
}

double TQKitConversionListScanValue(TQKitConversionList*) { return 0.0; }

void TQKitConversionListAddSources(TQKitConversionList* list, const std::vector<std::string>& sources, uint32_t,
                                   double)
{
    // The list's lock is held across the whole directory walk.
    std::lock_guard lock(in(list)->mutex);
    std::set<std::string> known;
    for (const auto& item : in(list)->items)
        known.insert(item->path);
    for (const std::string& source : sources) {
        for (const fs::path& file : filesOf(source)) {
            // Skips paths already in the list or already taken in this call, and files without a
            // media extension unless the record accepts non-media files.
            if (known.count(file.string()) || !(in(list)->record.acceptNonMediaFiles || isMediaFile(file)))
                continue;
            auto item = std::make_unique<StandInItem>();
            // Ids run from 1 in order of addition; since items are never removed, they stay
            // unique.
            item->id = static_cast<uint32_t>(in(list)->items.size() + 1);
            item->path = file.string();
            item->name = file.filename().string();
            known.insert(item->path);
            in(list)->items.push_back(std::move(item));
        }
    }
}

bool TQKitConversionListOutputDirectory(TQKitConversionList* list, std::string& folder)
{
    std::lock_guard lock(in(list)->mutex);
    // With results beside the sources, the folder of the first item is used: a first item
    // "/m/a/x.wav" gives "/m/a". Otherwise the record's destination folder is used; false when the
    // result is empty.
    if (in(list)->record.asSourceFolder && !in(list)->items.empty())
        folder = fs::path(in(list)->items.front()->path).parent_path().string();
    else
        folder = in(list)->record.destinationFolder;
    return !folder.empty();
}

bool TQKitConversionListDestinationNeedsAccess(TQKitConversionList*) { return false; }

bool TQKitConversionListCollectFolders(TQKitConversionList* list, int, std::vector<std::string>& folders)
{
    std::lock_guard lock(in(list)->mutex);
    std::set<std::string> unique;
    for (const auto& item : in(list)->items)
        unique.insert(fs::path(item->path).parent_path().string());
    // Distinct parent folders, sorted by the set, whatever the int argument; false for an empty
    // list.
    folders.assign(unique.begin(), unique.end());
    return !folders.empty();
}

uint32_t TQKitConversionListFlags(const TQKitConversionList* list, int)
{
    TQTaskInfoRecord record;
    // Reads the record through the locking getter.
    TQKitConversionListGetTaskInfo(list, &record);
    return record.asSourceFolder ? TQKitConversionList::kResultsBesideSources : 0;
}

size_t TQKitConversionListItemCount(const TQKitConversionList* list)
{
    std::lock_guard lock(in(list)->mutex);
    return in(list)->items.size();
}

size_t TQKitConversionListAcceptedCount(const TQKitConversionList* list) { return TQKitConversionListItemCount(list); }

size_t TQKitConversionListSucceededCount(const TQKitConversionList* list)
{
    size_t count = 0;
    // items() copies the handles under the list lock; each completion is then read under the
    // item's own lock. Bit 0x40 of the flags decides, as it does in
    // TQKitConversionListEnumerateItems.
    for (TQKitConversionListItem* item : sonvale::test::engine::items(list))
        count += (TQKitConversionListItemCompletion(list, item, nullptr) & 0x40) != 0;
    return count;
}

size_t TQKitConversionListPendingCount(const TQKitConversionList* list)
{
    size_t count = 0;
    // Reads each status atomically, without holding the list lock.
    for (TQKitConversionListItem* item : sonvale::test::engine::items(list))
        count += in(item)->status != 9;
    return count;
}

size_t TQKitConversionListExtraCount(const TQKitConversionList*) { return 0; }
// Fixed figures, the same for every list: a quarter of the bytes done and 12 seconds left.
uint64_t TQKitConversionListTotalBytes(const TQKitConversionList*) { return 4'000'000; }
uint64_t TQKitConversionListDoneBytes(const TQKitConversionList*) { return 1'000'000; }
double TQKitConversionListSecondsRemaining(const TQKitConversionList*) { return 12.0; }

void TQKitConversionListGetItems(const TQKitConversionList* list, std::vector<TQKitConversionListItem*>& items)
{
    std::lock_guard lock(in(list)->mutex);
    // The output vector is cleared first, so any earlier contents are dropped.
    items.clear();
    for (const auto& item : in(list)->items)
        items.push_back(out(item.get()));
}

// The stand-in's batches leave nothing out.
void TQKitConversionListGetLeftOutItems(const TQKitConversionList*, std::vector<TQKitConversionListItem*>& items)
{
    items.clear();
}

std::string TQKitConversionListLeftOutSummary(const TQKitConversionList*) { return {}; }

bool TQKitConversionListHasResults(const TQKitConversionList* list)
{
    return TQKitConversionListSucceededCount(list) != 0;
}

bool TQKitArtworkDownloadUseful(const TQKitConversionList*) { return script().artworkDownloadUseful; }

void TQKitConversionListEnumerateResults(const TQKitConversionList* list, TQKitResultCallback callback, void* context,
                                         void* data)
{
    std::vector<std::string> results;
    {
        // Result paths are gathered under the locks and the callback runs after they are released,
        // so it may call back into list functions; a false return stops the walk.
        std::lock_guard lock(in(list)->mutex);
        for (const auto& item : in(list)->items) {
            std::lock_guard itemLock(item->mutex);
            if (!item->resultPath.empty())
                results.push_back(item->resultPath);
        }
    }
    for (const std::string& path : results)
        if (!callback(context, path.c_str(), data))
            return;
}

// Once stopped, a list reports Finished whatever state was set.
int32_t TQKitConversionListState(const TQKitConversionList* list) { return in(list)->stopped ? TQKitConversionList::Finished : in(list)->state.load(); }
bool TQKitConversionListIsStopped(const TQKitConversionList* list) { return in(list)->stopped; }
void TQKitConversionListStop(TQKitConversionList* list) { in(list)->stopped = true; }
// Detaching, like stopping, only marks the list stopped; references are left to Release.
void TQKitConversionListDetach(TQKitConversionList* list) { in(list)->stopped = true; }

uint32_t TQKitConversionListItemId(const TQKitConversionListItem* item) { return item ? in(item)->id : 0; }

// The returned pointer is into `out`, valid only while that string lives unchanged.
const char* TQKitConversionListItemPath(const TQKitConversionListItem* item, std::string& out)
{
    out = item ? in(item)->path : std::string();
    return out.c_str();
}

const char* TQKitConversionListItemName(const TQKitConversionListItem* item, std::string& scratch)
{
    scratch = item ? in(item)->name : std::string();
    return scratch.c_str();
}

bool TQKitConversionListItemHasFlag(const TQKitConversionList*, const TQKitConversionListItem*, uint32_t) { return false; }

int TQKitConversionListItemStatus(const TQKitConversionList*, const TQKitConversionListItem* item)
{
    // A null item reports status 0, like a null item's id.
    return item ? in(item)->status.load() : 0;
}

double TQKitConversionListItemProgress(const TQKitConversionList*, const TQKitConversionListItem* item)
{
    return item ? in(item)->progress.load() : 0.0;
}

uint32_t TQKitConversionListItemCompletion(const TQKitConversionList*, const TQKitConversionListItem* item,
                                           std::string* name)
{
    if (!item)
        return 0;
    std::lock_guard lock(in(item)->mutex);
    // `name` may be null when only the flags are wanted.
    if (name)
        *name = in(item)->completionName;
    return in(item)->completionFlags;
}

size_t TQKitConversionListItemResults(const TQKitConversionList*, const TQKitConversionListItem* item,
                                      std::vector<TQKitResultEntry>& entries, int)
{
    entries.clear();
    std::lock_guard lock(in(item)->mutex);
    if (!in(item)->resultPath.empty())
        entries.push_back(TQKitResultEntry{in(item)->resultPath, in(item)->path, {}, {}, 0});
    return entries.size();
}

std::set<std::string> TQKitConversionListItemRelatedPaths(const TQKitConversionList*, const TQKitConversionListItem*)
{
    return {};
}

void TQKitConversionListItemSetCallback(TQKitConversionList*, TQKitConversionListItem* item, TQKitItemCallback callback,
                                        void* context)
{
    in(item)->callback.set(callback, context);
}

bool TQKitConverterIsIdle(const TQKitConverter*) { return script().processCount == 0; }
// Does nothing, so the list's reference count is unchanged.
void TQKitConverterReleaseList(TQKitConverter*, TQKitConversionList*) {}

void TQKitConversionStart(TQKitConverter*, TQKitConversionList* list)
{
    std::lock_guard lock(scriptMutex());
    // The list is recorded as given, without a reference taken, in order of starting; a repeated
    // start is recorded again.
    script().started.push_back(list);
}

bool TQKitConversionCapacityCritical(const TQKitConversionList*) { return script().capacityCritical; }

// Items as the statistics see them: a succeeded item counts as converted (0), a neutral one as
// skipped (2), any other as failed (4).
void TQKitConversionListEnumerateItems(const TQKitConversionList* list, TQKitItemEnumerator callback, void* context,
                                       int)
{
    std::vector<std::pair<std::string, int>> entries;
    {
        std::lock_guard lock(in(list)->mutex);
        for (const auto& item : in(list)->items) {
            std::lock_guard itemLock(item->mutex);
            // The 0x40 bit is tested first, so flags 0x50 count as converted, not skipped.
            entries.emplace_back(item->path, (item->completionFlags & 0x40)   ? 0
                                             : (item->completionFlags & 0x10) ? 2
                                                                              : 4);
        }
    }
    // The callback runs after the locks are released and receives 0 as its second argument; a
    // false return stops the walk.
    for (const auto& [path, code] : entries)
        if (!callback(path.c_str(), 0, code, context))
            return;
}
