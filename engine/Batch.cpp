#include "engine/Batch.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>

#include "engine/BatchFinisher.h"
#include "engine/OnlineTagLookup.h"
#include "engine/PageMediaFinder.h"
#include "engine/SourceScanner.h"
#include "engine/TagReader.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;
using Item = TQKitConversionListItem;
using namespace batch_sources;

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
std::vector<uint64_t> bytesOfEntries(const std::vector<SourceEntry>& entries)
{
    std::vector<uint64_t> bytes(entries.size(), 0);
    std::map<std::string, std::vector<size_t>> tracksOfImage;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].flags & Item::kRemote)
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
            const SourceSpan& span = *entries[i].origin.span;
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
double doneFraction(const Item& item)
{
    return item.status() == Item::Completed ? 1.0 : item.progress();
}

std::vector<Item*> pointersTo(const std::vector<std::unique_ptr<Item>>& items)
{
    std::vector<Item*> pointers;
    pointers.reserve(items.size());
    for (const auto& item : items)
        pointers.push_back(item.get());
    return pointers;
}

} // namespace

Batch::Batch(std::shared_ptr<BatchEvents> events) : events_(std::move(events)) {}

Batch::~Batch() = default;

void Batch::setSettings(const BatchSettings& settings)
{
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

BatchSettings Batch::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

std::vector<std::string> Batch::claimNewSources(const std::vector<std::string>& sources,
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

void Batch::addSources(const std::vector<std::string>& given, uint32_t flagsWord)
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
            return events_->acceptsFile(name);
        },
        [this] { return isStopped(); }, [this] { events_->measuringSources(); });
    // Scanning a large folder takes a while: the question runs without the batch's lock, and
    // whoever shows the batch says it is searching until the scan is done.
    const bool searches = std::any_of(fresh.begin(), fresh.end(), [](const std::string& source) {
        std::error_code ignored;
        return fs::is_directory(source, ignored);
    });
    if (searches) {
        events_->searchingFolders(true);
    }
    const std::vector<SourceEntry> entries = scanner.scan(fresh);
    if (searches) {
        events_->searchingFolders(false);
    }
    addLeftOut(scanner.leftOut());
    const std::vector<uint64_t> sizes = bytesOfEntries(entries);
    std::lock_guard lock(mutex_);
    std::set<std::string> present;
    for (const auto& item : items_)
        present.insert(SourceEntry{item->sourcePath(), {}, 0, item->kind(), item->origin()}.key());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!present.insert(entry.key()).second)
            continue;
        const uint32_t flags = entry.flags & Item::kRemote
                                   ? entry.flags | (flagsWord & Item::kNoWebPages)
                                   : entry.flags;
        items_.push_back(std::make_unique<TQKitConversionListItem>(nextItemId_++, entry.path, entry.root, flags,
                                                                   entry.kind, entry.origin));
        items_.back()->setSourceBytes(sizes[i]);
        totalBytes_ += sizes[i];
    }
}

void Batch::addPageMedia(const Item& page,
                                       const std::vector<PageMedia>& media)
{
    if (media.empty())
        return;
    std::unique_lock lock(mutex_);
    for (const PageMedia& one : media) {
        ItemOrigin origin;
        origin.fileName = PageMediaFinder::fileNameOf(one);
        origin.pageMedia = one;
        items_.push_back(std::make_unique<TQKitConversionListItem>(nextItemId_++, page.sourcePath(), std::string(),
                                                                   page.flags(), page.kind(), std::move(origin)));
    }
    lock.unlock();
    events_->itemsAdded();
}

std::vector<std::string> Batch::foldersToWalkAgain(const std::vector<std::string>& sources)
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> again;
    for (const std::string& source : sources) {
        const std::string root = fs::path(source).lexically_normal().string();
        const auto fromIt = [&](const LeftOutFile& file) { return file.root == root; };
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

void Batch::addLeftOut(const std::vector<LeftOutFile>& files)
{
    std::lock_guard lock(mutex_);
    for (const LeftOutFile& file : files) {
        auto row = std::make_unique<TQKitConversionListItem>(nextItemId_++, file.path, file.root,
                                                             Item::kFromFolder,
                                                             Item::Kind::Convert);
        row->complete(file.words(), Item::kNeutral, Item::Skipped);
        leftOutItems_.push_back(std::move(row));
        leftOutFiles_.push_back(file);
    }
}

std::vector<Item*> Batch::leftOutItems() const
{
    std::lock_guard lock(mutex_);
    return pointersTo(leftOutItems_);
}

std::vector<LeftOutFile> Batch::leftOutFiles() const
{
    std::lock_guard lock(mutex_);
    return leftOutFiles_;
}

bool Batch::hasItemFor(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item->sourcePath() == path; });
}

std::vector<Item*> Batch::items() const
{
    std::lock_guard lock(mutex_);
    return pointersTo(items_);
}

size_t Batch::itemCount() const
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

size_t Batch::acceptedCount() const
{
    const auto all = items();
    return size_t(std::count_if(all.begin(), all.end(), [](auto* i) {
        return i->kind() == Item::Kind::Convert;
    }));
}

size_t Batch::succeededCount() const
{
    const auto all = items();
    // A result with damaged audio replaced by silence is not counted: the summary must not call
    // its batch a clean success.
    return size_t(std::count_if(all.begin(), all.end(), [](auto* i) {
        const auto code = i->resultCode();
        return (code == Item::Converted || code == Item::Copied)
               && (i->completionFlags() & Item::kSucceeded);
    }));
}

size_t Batch::pendingCount() const
{
    const auto all = items();
    return size_t(std::count_if(all.begin(), all.end(), [](auto* i) {
        return i->status() != Item::Completed;
    }));
}

bool Batch::hasResults() const
{
    const auto all = items();
    return std::any_of(all.begin(), all.end(), [](auto* i) { return !i->results().empty(); });
}

uint32_t Batch::sourceFlags() const
{
    std::lock_guard lock(mutex_);
    return sourceFlags_;
}

uint64_t Batch::totalBytes() const
{
    std::lock_guard lock(mutex_);
    return totalBytes_;
}

// Finished items count whole; of the few running ones, what they have done so far.
uint64_t Batch::doneBytes() const
{
    std::lock_guard lock(mutex_);
    double done = double(finishedBytes_);
    for (auto* item : itemsInProgress_)
        done += double(item->sourceBytes()) * doneFraction(*item);
    return uint64_t(done);
}

void Batch::setLocalSource(Item& item, std::string path)
{
    const uint64_t bytes = fileSize(path);
    item.setLocalSourcePath(std::move(path));
    std::lock_guard lock(mutex_);
    totalBytes_ += bytes - item.sourceBytes(); // modular: a smaller size lowers the total
    item.setSourceBytes(bytes);
}

double Batch::secondsRemaining() const
{
    const uint64_t total = totalBytes(), done = doneBytes();
    if (state() != BatchState::Converting || done == 0 || total == 0)
        return -1;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
    return elapsed * double(total - std::min(done, total)) / double(done);
}

void Batch::setState(BatchState state)
{
    state_.store(state);
    events_->stateChanged(state);
}

// The batch's playlists and the Trash come before the finished state, so whoever sees the state
// finds them done.
void Batch::finishOnce()
{
    if (finished_.exchange(true))
        return;
    // Items a stop kept from starting end as stopped too, so that no row is left without a status;
    // the ones that did run have ended already and keep their own.
    if (isStopped())
        for (Item* item : items())
            item->completeStopped();
    if (std::unique_lock lock(mutex_); started_) {
        lock.unlock();
        auto problems = BatchFinisher(running_, items(), defaultPlaylistName()).finish();
        lock.lock();
        finishingProblems_ = std::move(problems);
    }
    sharedEncodes_.clear();
    setState(BatchState::Finished);
}

// A batch of one folder, playlist or file is named after it; any other after its destination.
std::string Batch::defaultPlaylistName() const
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

std::vector<std::string> Batch::finishingProblems() const
{
    std::lock_guard lock(mutex_);
    return finishingProblems_;
}

void Batch::stop()
{
    if (stopFlag_.exchange(true))
        return;
    bool finishNow = false;
    {
        std::lock_guard lock(mutex_);
        if (state_ == BatchState::NotStarted || state_ == BatchState::Finished)
            return;
        finishNow = itemsInProgress_.empty();
    }
    itemDone_.notify_all();
    setState(BatchState::Stopping);
    if (finishNow)
        finishOnce();
}

bool Batch::beginConversion(size_t workers)
{
    {
        std::lock_guard lock(mutex_);
        if (started_)
            return false; // a batch converts once; its workers read these settings unlocked
        started_ = true;
        running_ = settings_;
        workers_ = std::max<size_t>(workers, 1);
        startedAt_ = std::chrono::steady_clock::now();
    }
    if (isStopped() || itemCount() == 0) {
        state_.store(BatchState::Waiting);
        finishOnce();
        return false;
    }
    sharedEncodes_.plan(items(), running_);
    setState(BatchState::Waiting);
    announceTitle();
    return true;
}

// A batch of one file or address is titled after it.
void Batch::announceTitle()
{
    const auto all = items();
    if (all.size() != 1)
        return;
    const Item& item = *all.front();
    const bool remote = item.flags() & Item::kRemote;
    events_->titled(item.sourcePath(), remote ? std::string() : item.name(), remote);
}

// With folders organized by tags a copy waits for the results of its folder's converted files, so
// those are all taken before it: no worker waits on an item that no worker can take.
bool Batch::defersCopies() const
{
    return running_.organizeFolders && !running_.folderPattern.empty() && !running_.asSourceFolder;
}

size_t Batch::untakenLocked() const
{
    return items_.size() - nextToRun_ + deferredCopies_.size() + deferredTracks_.size();
}

Item* Batch::takeNextItem(bool& first)
{
    std::lock_guard lock(mutex_);
    if (stopFlag_)
        return nullptr;
    Item* item = nullptr;
    while (!item && nextToRun_ < items_.size()) {
        Item* next = items_[nextToRun_++].get();
        if (defersCopies() && next->kind() == Item::Kind::Copy)
            deferredCopies_.push_back(next);
        else if (sharedEncodes_.holdsBack(*next, [&](const std::string& image) { return encodesOnceLocked(*next, image); }))
            deferredTracks_.push_back(next);
        else
            item = next;
    }
    for (std::deque<Item*>* deferred : {&deferredTracks_, &deferredCopies_})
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
bool Batch::encodesOnceLocked(Item& first, const std::string& image)
{
    std::vector<Item*> tracks;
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
    for (Item* track : tracks)
        track->setSourceBytes(track == &first ? imageBytes : 0);
    return true;
}

std::optional<std::string> Batch::resultFolderBeside(const Item& copy)
{
    if (!defersCopies())
        return std::nullopt;
    const fs::path folder = fs::path(copy.sourcePath()).parent_path();
    std::vector<Item*> beside;
    std::unique_lock lock(mutex_);
    for (const auto& item : items_)
        if (item->kind() == Item::Kind::Convert &&
            !(item->flags() & Item::kRemote) && fs::path(item->sourcePath()).parent_path() == folder)
            beside.push_back(item.get());
    itemDone_.wait(lock, [&] {
        return stopFlag_ || std::all_of(beside.begin(), beside.end(), [](const Item* item) {
                   return item->resultCode() != Item::Pending;
               });
    });
    if (stopFlag_)
        return std::nullopt;
    // A track skipped for its result of an earlier run places its companions beside that result.
    for (const Item* item : beside)
        if (const std::string place = item->resultPlace(); !place.empty())
            return fs::path(place).parent_path().string();
    return std::nullopt;
}

void Batch::announceItemStarted(bool first)
{
    if (first && !isStopped())
        setState(BatchState::Converting);
    events_->countsChanged();
}

size_t Batch::untakenCount() const
{
    std::lock_guard lock(mutex_);
    return untakenLocked();
}

void Batch::itemFinished(Item* item)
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
        events_->countsChanged(); // the top line counts the items still to come, one fewer now
}

bool Batch::hasWorkLeft() const
{
    std::lock_guard lock(mutex_);
    return !stopFlag_ && untakenLocked() > 0;
}

std::unique_lock<std::mutex> Batch::lockResultPlacement()
{
    return std::unique_lock(placementMutex_);
}

bool Batch::wroteResult(const std::string& path) const
{
    return writtenResults_.count(path) != 0;
}

void Batch::addWrittenResult(const std::string& path)
{
    writtenResults_.insert(path);
}

// Finished items count whole, of the few running ones what they have done: no walk over the items,
// which every running item's every report would make.
void Batch::reportProgress()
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
    events_->progressChanged(fraction);
}

bool Batch::outputFolder(std::string& folder) const
{
    const BatchSettings settings = this->settings();
    if (!settings.asSourceFolder) {
        folder = settings.destinationFolder;
        return !folder.empty();
    }
    for (const Item* item : items())
        if (!(item->flags() & Item::kRemote)) {
            folder = fs::path(item->sourcePath()).parent_path().string();
            return true;
        }
    return false;
}

std::vector<std::string> Batch::resultFolders() const
{
    const BatchSettings settings = this->settings();
    std::vector<std::string> folders;
    std::set<std::string> seen;
    for (const Item* item : items()) {
        const bool beside = settings.asSourceFolder && !(item->flags() & Item::kRemote);
        const std::string folder = beside ? fs::path(item->sourcePath()).parent_path().string() : settings.destinationFolder;
        if (!folder.empty() && seen.insert(folder).second)
            folders.push_back(folder);
    }
    return folders;
}

bool Batch::couldUseNetworkTags() const
{
    // Each look opens a file: the first few items speak for the batch.
    constexpr size_t kSampledItems = 16;
    size_t sampled = 0;
    const bool canFingerprint = OnlineTagLookup::fingerprintsConfigured();
    for (const Item* item : items()) {
        if (item->kind() != Item::Kind::Convert || (item->flags() & Item::kRemote) || !item->origin().problem.empty())
            continue;
        if (OnlineTagLookup::couldComplete(TagReader::read(item->sourcePath()), canFingerprint))
            return true;
        if (++sampled == kSampledItems)
            break;
    }
    return false;
}

} // namespace sonvale::engine
