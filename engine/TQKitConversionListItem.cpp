/*
 * Implements the live state of one batch item and the application's calls on items. Status and
 * progress are atomics; every other changing field sits under the item's mutex. complete() records
 * the ending once under that mutex and only then publishes status 9, so a reader that sees
 * Completed finds the completion name, flags, code and results already set. Each status change and
 * each progress store notifies the item's callback, type 1 and type 0 respectively, with a value
 * of 0. The free functions give 0, empty or false for a null list or item.
 */
#include "engine/TQKitConversionListItem.h"

#include <filesystem>

namespace {

std::string displayName(const std::string& sourcePath, uint32_t flags)
{
    if (flags & TQKitConversionListItem::kRemote) {
        const auto slash = sourcePath.find_last_of('/');
        const std::string last = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
        return last.empty() ? sourcePath : last;
    }
    return std::filesystem::path(sourcePath).filename().string();
}

} // namespace

// sourcePath_ is declared before name_ and localSourcePath_, so both read the moved-in member
// rather than the moved-from parameter; origin is read for its file name before it is moved into
// origin_ for the same reason. Reordering the fields would break this.
TQKitConversionListItem::TQKitConversionListItem(uint32_t id, std::string sourcePath, std::string sourceRoot,
                                                 uint32_t flags, Kind kind, sonvale::engine::ItemOrigin origin)
    : id_(id), sourcePath_(std::move(sourcePath)), sourceRoot_(std::move(sourceRoot)),
      name_(origin.fileName.empty() ? displayName(sourcePath_, flags) : origin.fileName), flags_(flags), kind_(kind),
      origin_(std::move(origin)), localSourcePath_(sourcePath_)
{
}

void TQKitConversionListItem::setStatus(int status)
{
    // exchange makes the compare and the store one step, so only a real change notifies, even when
    // two threads set the same status at once.
    if (status_.exchange(status) != status)
        notify(1);
}

void TQKitConversionListItem::setProgress(double fraction)
{
    // Unlike status, progress notifies on every call, changed or not.
    progress_.store(fraction);
    notify(0);
}

void TQKitConversionListItem::complete(std::string completionName, uint32_t completionFlags, ResultCode code,
                                       std::string resultPath)
{
    {
        std::lock_guard lock(mutex_);
        // Only the first completion counts; a later call, such as completeStopped after a failure,
        // returns without changing anything or notifying.
        if (resultCode_ != Pending)
            return;
        completionName_ = std::move(completionName);
        completionFlags_ = completionFlags;
        resultCode_ = code;
        if (!resultPath.empty()) {
            std::error_code ec;
            // A size that cannot be read is stored as 0 instead of failing the completion.
            const auto size = std::filesystem::file_size(resultPath, ec);
            results_.push_back({resultPath, sourcePath_, "file", completionName_, ec ? 0 : int64_t(size)});
            relatedPaths_.insert(resultPath);
        }
    }
    // Converted and Copied items show full progress; the others keep the fraction they reached.
    // This runs after the lock is released because setStatus calls the callback, which would
    // deadlock on the non-recursive mutex if it read a getter such as completionName().
    progress_.store(code == Converted || code == Copied ? 1.0 : progress_.load());
    setStatus(Completed);
}

void TQKitConversionListItem::completeStopped()
{
    complete("Stopped", kNeutral, Stopped);
}

void TQKitConversionListItem::completeSkipped(std::string existing)
{
    {
        std::lock_guard lock(mutex_);
        // The existing file is kept only while the item is pending, so an already completed item's
        // resultPlace does not change.
        if (resultCode_ == Pending)
            skippedFor_ = std::move(existing);
    }
    complete("Skipped: the destination file exists", kNeutral, Skipped);
}

std::string TQKitConversionListItem::resultPlace() const
{
    std::lock_guard lock(mutex_);
    // The first result written wins; with none, the file the item was skipped for.
    return results_.empty() ? skippedFor_ : results_.front().path;
}

uint32_t TQKitConversionListItem::completionFlags() const
{
    std::lock_guard lock(mutex_);
    return completionFlags_;
}

std::string TQKitConversionListItem::completionName() const
{
    std::lock_guard lock(mutex_);
    return completionName_;
}

TQKitConversionListItem::ResultCode TQKitConversionListItem::resultCode() const
{
    std::lock_guard lock(mutex_);
    return resultCode_;
}

std::vector<TQKitResultEntry> TQKitConversionListItem::results() const
{
    std::lock_guard lock(mutex_);
    return results_;
}

std::set<std::string> TQKitConversionListItem::relatedPaths() const
{
    std::lock_guard lock(mutex_);
    return relatedPaths_;
}

std::string TQKitConversionListItem::localSourcePath() const
{
    std::lock_guard lock(mutex_);
    return localSourcePath_;
}

void TQKitConversionListItem::setLocalSourcePath(std::string path)
{
    std::lock_guard lock(mutex_);
    localSourcePath_ = std::move(path);
}

sonvale::lists::ResultPlaylistEntry TQKitConversionListItem::playlistEntry() const
{
    std::lock_guard lock(mutex_);
    return playlistEntry_;
}

void TQKitConversionListItem::setPlaylistEntry(sonvale::lists::ResultPlaylistEntry entry)
{
    std::lock_guard lock(mutex_);
    playlistEntry_ = std::move(entry);
}

void TQKitConversionListItem::setCallback(TQKitItemCallback callback, void* context)
{
    // The function is stored as the gate's generic function type and cast back in notify.
    callback_.replace({reinterpret_cast<sonvale::engine::CallbackGate::AnyFunction>(callback), context});
}

void TQKitConversionListItem::notify(uint32_t type)
{
    sonvale::engine::CallbackGate::Call call(callback_);
    // A null function means no callback is set, and nothing is called.
    if (auto fn = reinterpret_cast<TQKitItemCallback>(call.target().function))
        fn(type, 0, call.target().context);
}

uint32_t TQKitConversionListItemId(const TQKitConversionListItem* item)
{
    return item ? item->id() : 0;
}

const char* TQKitConversionListItemPath(const TQKitConversionListItem* item, std::string& out)
{
    // The returned pointer stays valid only while `out` is not changed or destroyed.
    out = item ? item->sourcePath() : std::string();
    return out.c_str();
}

const char* TQKitConversionListItemName(const TQKitConversionListItem* item, std::string& scratch)
{
    scratch = item ? item->name() : std::string();
    return scratch.c_str();
}

bool TQKitConversionListItemHasFlag(const TQKitConversionList* list, const TQKitConversionListItem* item, uint32_t mask)
{
    return list && item && (item->flags() & mask);
}

int TQKitConversionListItemStatus(const TQKitConversionList* list, const TQKitConversionListItem* item)
{
    return list && item ? item->status() : 0;
}

double TQKitConversionListItemProgress(const TQKitConversionList* list, const TQKitConversionListItem* item)
{
    return list && item ? item->progress() : 0.0;
}

uint32_t TQKitConversionListItemCompletion(const TQKitConversionList* list, const TQKitConversionListItem* item,
                                           std::string* name)
{
    // While pending the answer is 0 and `name` is left untouched.
    if (!list || !item || item->resultCode() == TQKitConversionListItem::Pending)
        return 0;
    if (name)
        *name = item->completionName();
    return item->completionFlags();
}

size_t TQKitConversionListItemResults(const TQKitConversionList* list, const TQKitConversionListItem* item,
                                      std::vector<TQKitResultEntry>& entries, int kind)
{
    entries.clear();
    // Only kind 4 yields entries; any other kind leaves the vector empty and returns 0.
    if (list && item && kind == 4)
        entries = item->results();
    return entries.size();
}

std::set<std::string> TQKitConversionListItemRelatedPaths(const TQKitConversionList* list,
                                                          const TQKitConversionListItem* item)
{
    return list && item ? item->relatedPaths() : std::set<std::string>{};
}

void TQKitConversionListItemSetCallback(TQKitConversionList* list, TQKitConversionListItem* item,
                                        TQKitItemCallback callback, void* context)
{
    if (list && item)
        item->setCallback(callback, context);
}
