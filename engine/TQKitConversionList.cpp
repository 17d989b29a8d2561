#include "engine/TQKitConversionList.h"

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "engine/BatchFinisher.h"
#include "engine/OnlineTagLookup.h"
#include "engine/PageMediaFinder.h"
#include "engine/SourceScanner.h"
#include "engine/TagReader.h"
#include "engine/TaskInfoMapping.h"

namespace {

namespace fs = std::filesystem;
using sonvale::engine::BatchSettings;
using sonvale::engine::SourceScanner;

uint64_t fileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : uint64_t(size);
}

// The bytes each entry stands for: its file's size, except that the tracks of a disc image share
// their image's, each by its length (a track running to the image's end, whose length is not known
// before the image is decoded, as long as the others on average), so that the batch counts the
// image once and a track's progress moves the time left as its share of the work does.
std::vector<uint64_t> bytesOfEntries(const std::vector<sonvale::engine::SourceEntry>& entries)
{
    std::vector<uint64_t> bytes(entries.size(), 0);
    std::map<std::string, std::vector<size_t>> tracksOfImage;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].flags & TQKitConversionListItem::kRemote)
            continue;
        if (entries[i].origin.span)
            tracksOfImage[entries[i].path].push_back(i);
        else
            bytes[i] = fileSize(entries[i].path);
    }
    for (const auto& [image, tracks] : tracksOfImage) {
        std::vector<double> lengths;
        double known = 0, knownCount = 0;
        for (const size_t i : tracks) {
            const sonvale::engine::SourceSpan& span = *entries[i].origin.span;
            lengths.push_back(span.endFrame ? double(std::max<int64_t>(*span.endFrame - span.startFrame, 0)) : -1.0);
            if (span.endFrame) {
                known += lengths.back();
                ++knownCount;
            }
        }
        const double unknown = knownCount > 0 ? known / knownCount : 1.0;
        double sum = 0;
        for (double& length : lengths)
            sum += length = length < 0 ? unknown : length;
        const uint64_t imageBytes = fileSize(image);
        uint64_t given = 0;
        for (size_t t = 0; t < tracks.size(); ++t) {
            const uint64_t share = t + 1 == tracks.size() ? imageBytes - given
                                   : sum > 0                ? uint64_t(double(imageBytes) * lengths[t] / sum)
                                                            : imageBytes / tracks.size();
            bytes[tracks[t]] = share;
            given += share;
        }
    }
    return bytes;
}

// How much of an item's source counts as done.
double doneFraction(const TQKitConversionListItem& item)
{
    return item.status() == TQKitConversionListItem::Completed ? 1.0 : item.progress();
}

} // namespace

void TQKitConversionList::retain()
{
    references_.fetch_add(1);
}

void TQKitConversionList::release()
{
    if (references_.fetch_sub(1) == 1)
        delete this;
}

void TQKitConversionList::setTaskInfo(const TQTaskInfoRecord& record)
{
    std::lock_guard lock(mutex_);
    record_ = record;
    settings_ = sonvale::engine::TaskInfoMapping::fromRecord(record);
}

TQTaskInfoRecord TQKitConversionList::taskInfo() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

void TQKitConversionList::setSettings(const BatchSettings& settings)
{
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

BatchSettings TQKitConversionList::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

void TQKitConversionList::setDestinationAccess(std::vector<uint8_t> data)
{
    std::lock_guard lock(mutex_);
    destinationAccess_ = std::move(data);
}

void TQKitConversionList::setCallback(TQKitListCallback callback, void* context)
{
    callback_.replace({reinterpret_cast<sonvale::engine::CallbackGate::AnyFunction>(callback), context});
}

int TQKitConversionList::notify(uint32_t type, void* data)
{
    sonvale::engine::CallbackGate::Call call(callback_);
    auto fn = reinterpret_cast<TQKitListCallback>(call.target().function);
    return fn ? fn(type, data, call.target().context) : -1;
}

std::vector<std::string> TQKitConversionList::claimNewSources(const std::vector<std::string>& sources,
                                                              bool asSourceFolder)
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> fresh;
    std::error_code ec;
    for (const auto& s : sources) {
        if (s.empty() || !knownSources_.insert(s).second)
            continue;
        fresh.push_back(s);
        if (SourceScanner::isRemote(s))
            sourceFlags_ |= kHasRemote;
        else if (fs::is_directory(s, ec))
            sourceFlags_ |= kHasFolder;
    }
    if (knownSources_.size() == 1 && !(sourceFlags_ & (kHasFolder | kHasRemote)))
        sourceFlags_ |= kSingleFile;
    else
        sourceFlags_ &= ~kSingleFile;
    if (asSourceFolder)
        sourceFlags_ |= kResultsBesideSources;
    return fresh;
}

void TQKitConversionList::addSources(const std::vector<std::string>& given, uint32_t flagsWord)
{
    const BatchSettings settings = this->settings();
    std::vector<std::string> sources;
    std::transform(given.begin(), given.end(), std::back_inserter(sources), SourceScanner::localSource);
    std::vector<std::string> fresh = claimNewSources(sources, settings.asSourceFolder);
    if (settings.acceptNonMediaFiles)
        for (std::string& folder : foldersToWalkAgain(sources))
            fresh.push_back(std::move(folder));
    SourceScanner scanner(
        settings,
        [this](const std::string& path) {
            if (hasItemFor(path))
                return false;
            const std::string name = fs::path(path).filename().string();
            return notify(1, const_cast<char*>(name.c_str())) != 0;
        },
        [this] { return isStopped(); }, [this] { notify(12); });
    // Scanning a large folder takes a while: the callback runs without the list's lock, and the
    // window says it is searching until the scan is done.
    const bool searches = std::any_of(fresh.begin(), fresh.end(), [](const std::string& source) {
        std::error_code ignored;
        return fs::is_directory(source, ignored);
    });
    if (searches) {
        notify(9, const_cast<char*>("default"));
        notify(7);
    }
    const std::vector<sonvale::engine::SourceEntry> entries = scanner.scan(fresh);
    if (searches) {
        notify(8);
        notify(4);
    }
    addLeftOut(scanner.leftOut());
    const std::vector<uint64_t> sizes = bytesOfEntries(entries);
    std::lock_guard lock(mutex_);
    std::set<std::string> present;
    for (const auto& item : items_)
        present.insert(sonvale::engine::SourceEntry{item->sourcePath(), {}, 0, item->kind(), item->origin()}.key());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!present.insert(entry.key()).second)
            continue;
        const uint32_t flags = entry.flags & TQKitConversionListItem::kRemote
                                   ? entry.flags | (flagsWord & TQKitConversionListItem::kNoWebPages)
                                   : entry.flags;
        items_.push_back(std::make_unique<TQKitConversionListItem>(nextItemId_++, entry.path, entry.root, flags,
                                                                   entry.kind, entry.origin));
        items_.back()->setSourceBytes(sizes[i]);
        totalBytes_ += sizes[i];
    }
}

void TQKitConversionList::addPageMedia(const TQKitConversionListItem& page,
                                       const std::vector<sonvale::engine::PageMedia>& media)
{
    if (media.empty())
        return;
    std::unique_lock lock(mutex_);
    for (const sonvale::engine::PageMedia& one : media) {
        sonvale::engine::ItemOrigin origin;
        origin.fileName = sonvale::engine::PageMediaFinder::fileNameOf(one);
        origin.pageMedia = one;
        items_.push_back(std::make_unique<TQKitConversionListItem>(nextItemId_++, page.sourcePath(), std::string(),
                                                                   page.flags(), page.kind(), std::move(origin)));
    }
    lock.unlock();
    notify(18);
}

std::vector<std::string> TQKitConversionList::foldersToWalkAgain(const std::vector<std::string>& sources)
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> again;
    for (const std::string& source : sources) {
        const std::string root = fs::path(source).lexically_normal().string();
        const auto fromIt = [&](const sonvale::engine::LeftOutFile& file) { return file.root == root; };
        if (std::none_of(leftOutFiles_.begin(), leftOutFiles_.end(), fromIt)
            || std::find(again.begin(), again.end(), source) != again.end())
            continue;
        again.push_back(source);
        for (size_t i = leftOutFiles_.size(); i-- > 0;)
            if (fromIt(leftOutFiles_[i])) {
                forgottenLeftOut_.push_back(std::move(leftOutItems_[i]));
                leftOutItems_.erase(leftOutItems_.begin() + std::ptrdiff_t(i));
                leftOutFiles_.erase(leftOutFiles_.begin() + std::ptrdiff_t(i));
            }
    }
    return again;
}

void TQKitConversionList::addLeftOut(const std::vector<sonvale::engine::LeftOutFile>& files)
{
    std::lock_guard lock(mutex_);
    for (const sonvale::engine::LeftOutFile& file : files) {
        auto row = std::make_unique<TQKitConversionListItem>(nextItemId_++, file.path, file.root,
                                                             TQKitConversionListItem::kFromFolder,
                                                             TQKitConversionListItem::Kind::Convert);
        row->complete(file.words(), TQKitConversionListItem::kNeutral, TQKitConversionListItem::Skipped);
        leftOutItems_.push_back(std::move(row));
        leftOutFiles_.push_back(file);
    }
}

std::vector<TQKitConversionListItem*> TQKitConversionList::leftOutItems() const
{
    std::lock_guard lock(mutex_);
    std::vector<TQKitConversionListItem*> out;
    for (const auto& item : leftOutItems_)
        out.push_back(item.get());
    return out;
}

std::vector<sonvale::engine::LeftOutFile> TQKitConversionList::leftOutFiles() const
{
    std::lock_guard lock(mutex_);
    return leftOutFiles_;
}

bool TQKitConversionList::hasItemFor(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item->sourcePath() == path; });
}

std::vector<TQKitConversionListItem*> TQKitConversionList::items() const
{
    std::lock_guard lock(mutex_);
    std::vector<TQKitConversionListItem*> out;
    for (const auto& item : items_)
        out.push_back(item.get());
    return out;
}

size_t TQKitConversionList::itemCount() const
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

size_t TQKitConversionList::acceptedCount() const
{
    const auto all = items();
    return size_t(std::count_if(all.begin(), all.end(), [](auto* i) {
        return i->kind() == TQKitConversionListItem::Kind::Convert;
    }));
}

size_t TQKitConversionList::succeededCount() const
{
    const auto all = items();
    // A result with damaged audio replaced by silence is not counted: the summary must not call
    // its batch a clean success.
    return size_t(std::count_if(all.begin(), all.end(), [](auto* i) {
        const auto code = i->resultCode();
        return (code == TQKitConversionListItem::Converted || code == TQKitConversionListItem::Copied)
               && (i->completionFlags() & TQKitConversionListItem::kSucceeded);
    }));
}

size_t TQKitConversionList::pendingCount() const
{
    const auto all = items();
    return size_t(std::count_if(all.begin(), all.end(), [](auto* i) {
        return i->status() != TQKitConversionListItem::Completed;
    }));
}

bool TQKitConversionList::hasResults() const
{
    const auto all = items();
    return std::any_of(all.begin(), all.end(), [](auto* i) { return !i->results().empty(); });
}

uint32_t TQKitConversionList::flags() const
{
    std::lock_guard lock(mutex_);
    return sourceFlags_;
}

uint64_t TQKitConversionList::totalBytes() const
{
    std::lock_guard lock(mutex_);
    return totalBytes_;
}

// Finished items count whole; of the few running ones, what they have done so far.
uint64_t TQKitConversionList::doneBytes() const
{
    std::lock_guard lock(mutex_);
    double done = double(finishedBytes_);
    for (auto* item : itemsInProgress_)
        done += double(item->sourceBytes()) * doneFraction(*item);
    return uint64_t(done);
}

void TQKitConversionList::setLocalSource(TQKitConversionListItem& item, std::string path)
{
    const uint64_t bytes = fileSize(path);
    item.setLocalSourcePath(std::move(path));
    std::lock_guard lock(mutex_);
    totalBytes_ += bytes - item.sourceBytes(); // modular: a smaller size lowers the total
    item.setSourceBytes(bytes);
}

double TQKitConversionList::secondsRemaining() const
{
    const uint64_t total = totalBytes(), done = doneBytes();
    if (state() != Converting || done == 0 || total == 0)
        return -1;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
    return elapsed * double(total - std::min(done, total)) / double(done);
}

void TQKitConversionList::setState(State state)
{
    state_.store(state);
    int32_t value = state;
    notify(2, &value);
}

// The batch's playlists and the Trash come before the finished state, so whoever sees the state
// finds them done.
void TQKitConversionList::finishOnce()
{
    if (finished_.exchange(true))
        return;
    // Items a stop kept from starting end as stopped too, so that no row is left without a status;
    // the ones that did run have ended already and keep their own.
    if (isStopped())
        for (TQKitConversionListItem* item : items())
            item->completeStopped();
    if (std::unique_lock lock(mutex_); started_) {
        lock.unlock();
        auto problems = sonvale::engine::BatchFinisher(running_, items(), defaultPlaylistName()).finish();
        lock.lock();
        finishingProblems_ = std::move(problems);
    }
    sharedEncodes_.clear();
    setState(Finished);
}

// A batch of one folder, playlist or file is named after it; any other after its destination.
std::string TQKitConversionList::defaultPlaylistName() const
{
    std::lock_guard lock(mutex_);
    if (knownSources_.size() == 1 && !SourceScanner::isRemote(*knownSources_.begin())) {
        const fs::path source = fs::path(*knownSources_.begin()).lexically_normal();
        const std::string name = (source.has_filename() ? source : source.parent_path()).stem().string();
        if (!name.empty())
            return name;
    }
    const fs::path destination = fs::path(running_.destinationFolder).lexically_normal();
    const std::string name = (destination.has_filename() ? destination : destination.parent_path()).filename().string();
    return name.empty() ? "Playlist" : name;
}

std::vector<std::string> TQKitConversionList::finishingProblems() const
{
    std::lock_guard lock(mutex_);
    return finishingProblems_;
}

void TQKitConversionList::stop()
{
    if (stopFlag_.exchange(true))
        return;
    bool finishNow = false;
    {
        std::lock_guard lock(mutex_);
        if (state_ == NotStarted || state_ == Finished)
            return;
        finishNow = itemsInProgress_.empty();
    }
    itemDone_.notify_all();
    setState(Stopping);
    if (finishNow)
        finishOnce();
}

void TQKitConversionList::detach()
{
    stop();
    setCallback(nullptr, nullptr);
}

bool TQKitConversionList::beginConversion(size_t workers)
{
    {
        std::lock_guard lock(mutex_);
        if (started_)
            return false; // a list converts once; its workers read these settings unlocked
        started_ = true;
        running_ = settings_;
        workers_ = std::max<size_t>(workers, 1);
        startedAt_ = std::chrono::steady_clock::now();
    }
    if (isStopped() || itemCount() == 0) {
        state_.store(Waiting);
        finishOnce();
        return false;
    }
    sharedEncodes_.plan(items(), running_);
    setState(Waiting);
    announceTitle();
    return true;
}

// A batch of one file or address is titled after it.
void TQKitConversionList::announceTitle()
{
    const auto all = items();
    if (all.size() != 1)
        return;
    const TQKitConversionListItem& item = *all.front();
    const bool remote = item.flags() & TQKitConversionListItem::kRemote;
    TQKitTitleRecord title{item.sourcePath(), remote ? std::string() : item.name(), {}, uint8_t(remote ? 1 : 0)};
    notify(15, &title);
}

// With folders organized by tags a copy waits for the results of its folder's converted files, so
// those are all taken before it: no worker waits on an item that no worker can take.
bool TQKitConversionList::defersCopies() const
{
    return running_.organizeFolders && !running_.folderPattern.empty() && !running_.asSourceFolder;
}

size_t TQKitConversionList::untakenLocked() const
{
    return items_.size() - nextToRun_ + deferredCopies_.size() + deferredTracks_.size();
}

TQKitConversionListItem* TQKitConversionList::takeNextItem(bool& first)
{
    std::lock_guard lock(mutex_);
    if (stopFlag_)
        return nullptr;
    TQKitConversionListItem* item = nullptr;
    while (!item && nextToRun_ < items_.size()) {
        TQKitConversionListItem* next = items_[nextToRun_++].get();
        if (defersCopies() && next->kind() == TQKitConversionListItem::Kind::Copy)
            deferredCopies_.push_back(next);
        else if (sharedEncodes_.holdsBack(*next, [&](const std::string& image) { return encodesOnceLocked(*next, image); }))
            deferredTracks_.push_back(next);
        else
            item = next;
    }
    for (std::deque<TQKitConversionListItem*>* deferred : {&deferredTracks_, &deferredCopies_})
        if (!item && !deferred->empty()) {
            item = deferred->front();
            deferred->pop_front();
        }
    if (!item)
        return nullptr;
    first = !anyTaken_;
    anyTaken_ = true;
    itemsInProgress_.push_back(item);
    return item;
}

// One encode of an image keeps a core on it for as long as its tracks would keep every core: it
// costs no time only where the batch's other items keep the other cores busy meanwhile (a lone
// image encoded once took 2.5 times as long as its tracks given as files). Judged by the bytes
// still to convert. Where the image is encoded once, the track that encodes it carries its tracks'
// bytes, as its progress is the encode's and theirs is a copy of its packets.
bool TQKitConversionList::encodesOnceLocked(TQKitConversionListItem& first, const std::string& image)
{
    std::vector<TQKitConversionListItem*> tracks;
    uint64_t imageBytes = 0;
    double otherBytes = 0;
    for (const auto& item : items_) {
        if (item->origin().span && item->localSourcePath() == image) {
            tracks.push_back(item.get());
            imageBytes += item->sourceBytes();
        } else {
            otherBytes += double(item->sourceBytes()) * (1 - doneFraction(*item));
        }
    }
    if (otherBytes < double(imageBytes) * double(workers_ - 1))
        return false;
    for (TQKitConversionListItem* track : tracks)
        track->setSourceBytes(track == &first ? imageBytes : 0);
    return true;
}

std::optional<std::string> TQKitConversionList::resultFolderBeside(const TQKitConversionListItem& copy)
{
    if (!defersCopies())
        return std::nullopt;
    const fs::path folder = fs::path(copy.sourcePath()).parent_path();
    std::vector<TQKitConversionListItem*> beside;
    std::unique_lock lock(mutex_);
    for (const auto& item : items_)
        if (item->kind() == TQKitConversionListItem::Kind::Convert &&
            !(item->flags() & TQKitConversionListItem::kRemote) && fs::path(item->sourcePath()).parent_path() == folder)
            beside.push_back(item.get());
    itemDone_.wait(lock, [&] {
        return stopFlag_ || std::all_of(beside.begin(), beside.end(), [](const TQKitConversionListItem* item) {
                   return item->resultCode() != TQKitConversionListItem::Pending;
               });
    });
    if (stopFlag_)
        return std::nullopt;
    // A track skipped for its result of an earlier run places its companions beside that result.
    for (const TQKitConversionListItem* item : beside)
        if (const std::string place = item->resultPlace(); !place.empty())
            return fs::path(place).parent_path().string();
    return std::nullopt;
}

void TQKitConversionList::announceItemStarted(bool first)
{
    if (first && !isStopped())
        setState(Converting);
    notify(4);
}

size_t TQKitConversionList::untakenCount() const
{
    std::lock_guard lock(mutex_);
    return untakenLocked();
}

void TQKitConversionList::itemFinished(TQKitConversionListItem* item)
{
    bool done;
    {
        std::lock_guard lock(mutex_);
        std::erase(itemsInProgress_, item);
        finishedBytes_ += uint64_t(double(item->sourceBytes()) * doneFraction(*item));
        finishedItemsDone_ += doneFraction(*item);
        done = itemsInProgress_.empty() && (stopFlag_ || untakenLocked() == 0);
    }
    itemDone_.notify_all();
    reportProgress();
    if (done)
        finishOnce();
    else
        notify(4); // the top line counts the items still to come, one fewer now
}

bool TQKitConversionList::hasWorkLeft() const
{
    std::lock_guard lock(mutex_);
    return !stopFlag_ && untakenLocked() > 0;
}

std::unique_lock<std::mutex> TQKitConversionList::lockResultPlacement()
{
    return std::unique_lock(placementMutex_);
}

bool TQKitConversionList::wroteResult(const std::string& path) const
{
    return writtenResults_.count(path) != 0;
}

void TQKitConversionList::addWrittenResult(const std::string& path)
{
    writtenResults_.insert(path);
}

// Finished items count whole, of the few running ones what they have done: no walk over the list,
// which every running item's every report would make.
void TQKitConversionList::reportProgress()
{
    double fraction;
    {
        std::lock_guard lock(mutex_);
        if (items_.empty())
            return;
        double done = double(finishedItemsDone_);
        for (auto* item : itemsInProgress_)
            done += doneFraction(*item);
        fraction = done / double(items_.size());
    }
    notify(0, &fraction);
}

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
        list->setSettings(settings);
}

BatchSettings TQKitConversionListGetBatchSettings(const TQKitConversionList* list)
{
    return list ? list->settings() : BatchSettings{};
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

bool TQKitConversionListHasLocalSources(TQKitConversionList*, const std::vector<std::string>& sources)
{
    return std::any_of(sources.begin(), sources.end(), [](const auto& s) { return !SourceScanner::isRemote(s); });
}

bool TQKitConversionListHasNetworkSources(TQKitConversionList*, const std::vector<std::string>& sources)
{
    return std::any_of(sources.begin(), sources.end(), [](const auto& s) { return SourceScanner::isRemote(s); });
}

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
        if (SourceScanner::isRemote(s) || !fs::exists(s, ec) || ::access(s.c_str(), R_OK) == 0)
            continue;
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
        list->addSources(sources, flagsWord);
}

bool TQKitConversionListOutputDirectory(TQKitConversionList* list, std::string& folder)
{
    if (!list)
        return false;
    const BatchSettings settings = list->settings();
    if (!settings.asSourceFolder) {
        folder = settings.destinationFolder;
        return !folder.empty();
    }
    for (auto* item : list->items())
        if (!(item->flags() & TQKitConversionListItem::kRemote)) {
            folder = fs::path(item->sourcePath()).parent_path().string();
            return true;
        }
    return false;
}

bool TQKitConversionListDestinationNeedsAccess(TQKitConversionList*)
{
    return false;
}

// The folders results will be written to (kind 2), each once.
bool TQKitConversionListCollectFolders(TQKitConversionList* list, int, std::vector<std::string>& folders)
{
    folders.clear();
    if (!list)
        return false;
    const BatchSettings settings = list->settings();
    std::set<std::string> seen;
    for (auto* item : list->items()) {
        const bool beside = settings.asSourceFolder && !(item->flags() & TQKitConversionListItem::kRemote);
        const std::string folder = beside ? fs::path(item->sourcePath()).parent_path().string() : settings.destinationFolder;
        if (!folder.empty() && seen.insert(folder).second)
            folders.push_back(folder);
    }
    return !folders.empty();
}

uint32_t TQKitConversionListFlags(const TQKitConversionList* list, int)
{
    return list ? list->flags() : 0;
}

size_t TQKitConversionListItemCount(const TQKitConversionList* list)
{
    return list ? list->itemCount() : 0;
}

size_t TQKitConversionListAcceptedCount(const TQKitConversionList* list)
{
    return list ? list->acceptedCount() : 0;
}

size_t TQKitConversionListSucceededCount(const TQKitConversionList* list)
{
    return list ? list->succeededCount() : 0;
}

size_t TQKitConversionListPendingCount(const TQKitConversionList* list)
{
    return list ? list->pendingCount() : 0;
}

// Files the pending items write beyond one each. Every track of a CUE sheet and every entry of a
// source playlist is an item of its own, counted by the pending count already, so none.
size_t TQKitConversionListExtraCount(const TQKitConversionList*)
{
    return 0;
}

uint64_t TQKitConversionListTotalBytes(const TQKitConversionList* list)
{
    return list ? list->totalBytes() : 0;
}

uint64_t TQKitConversionListDoneBytes(const TQKitConversionList* list)
{
    return list ? list->doneBytes() : 0;
}

double TQKitConversionListSecondsRemaining(const TQKitConversionList* list)
{
    return list ? list->secondsRemaining() : -1;
}

bool TQKitArtworkDownloadUseful(const TQKitConversionList* list)
{
    if (!list)
        return false;
    // Each look opens a file: the first few items speak for the batch.
    constexpr size_t kSampledItems = 16;
    size_t sampled = 0;
    const bool canFingerprint = sonvale::engine::OnlineTagLookup::fingerprintsConfigured();
    for (const TQKitConversionListItem* item : list->items()) {
        if (item->kind() != TQKitConversionListItem::Kind::Convert || (item->flags() & TQKitConversionListItem::kRemote) ||
            !item->origin().problem.empty())
            continue;
        if (sonvale::engine::OnlineTagLookup::couldComplete(sonvale::engine::TagReader::read(item->sourcePath()),
                                                            canFingerprint))
            return true;
        if (++sampled == kSampledItems)
            break;
    }
    return false;
}

void TQKitConversionListGetItems(const TQKitConversionList* list, std::vector<TQKitConversionListItem*>& items)
{
    items = list ? list->items() : std::vector<TQKitConversionListItem*>{};
}

void TQKitConversionListGetLeftOutItems(const TQKitConversionList* list, std::vector<TQKitConversionListItem*>& items)
{
    items = list ? list->leftOutItems() : std::vector<TQKitConversionListItem*>{};
}

std::string TQKitConversionListLeftOutSummary(const TQKitConversionList* list)
{
    return list ? sonvale::engine::LeftOutFile::summary(list->leftOutFiles()) : std::string();
}

void TQKitConversionListEnumerateItems(const TQKitConversionList* list, TQKitItemEnumerator callback, void* context,
                                       int)
{
    if (!list || !callback)
        return;
    for (auto* item : list->items())
        if (!callback(item->sourcePath().c_str(), item->flags(), item->resultCode(), context))
            return;
}

bool TQKitConversionListHasResults(const TQKitConversionList* list)
{
    return list && list->hasResults();
}

void TQKitConversionListEnumerateResults(const TQKitConversionList* list, TQKitResultCallback callback,
                                         void* context, void* data)
{
    if (!list || !callback)
        return;
    for (auto* item : list->items())
        for (const auto& entry : item->results())
            if (!callback(context, entry.path.c_str(), data))
                return;
}

int32_t TQKitConversionListState(const TQKitConversionList* list)
{
    return list ? list->state() : 0;
}

bool TQKitConversionListIsStopped(const TQKitConversionList* list)
{
    return !list || list->isStopped();
}

void TQKitConversionListStop(TQKitConversionList* list)
{
    if (list)
        list->stop();
}

void TQKitConversionListDetach(TQKitConversionList* list)
{
    if (list)
        list->detach();
}
