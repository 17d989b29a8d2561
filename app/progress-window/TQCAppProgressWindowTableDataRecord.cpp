/*
 * Wraps one item of a conversion list for the progress table and relays the engine's per-item
 * callbacks to subscriber objects. The constructor retains the list and registers a callback with
 * `this` as context; `cleanup()` removes the callback and releases the list. Engine threads reach
 * `performNotificationWithType()`, which hops to the main thread before `notifySubscribers()`
 * walks `delegates_`. `delegatesCount_` mirrors the list's size under `subscriberMutex`, so engine
 * threads can test for subscribers without touching the list. Status, progress and results are
 * read live from the engine and fall back to empty values once unbound.
 */
#include "app/progress-window/TQCAppProgressWindowTableDataRecord.h"

#include "app/progress-window/TQCAppProgressWindowTexts.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConversionListItem.h"
#include "engine/TQKitConverter.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMainThread.h"
#include "platform/tqkit/TQKitMutex.h"

#include <mutex>

namespace {

// Guards the subscriber counts of every record: written on the main thread, read by engine threads.
TQKitMutex subscriberMutex;

// Engine threads call this with the record as context; the record outlives the registration.
void TQProgressRecordItemCallback(uint32_t type, uintptr_t, void* context)
{
    // The second callback argument is not used; only the notification type is forwarded.
    static_cast<TQCAppProgressWindowTableDataRecord*>(context)->performNotificationWithType(static_cast<int>(type));
}

// Yields -1, 0 or 1, so comparisons chain by testing for non-zero.
int threeWay(auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

std::unique_ptr<TQCAppProgressWindowTableDataRecord> TQCAppProgressWindowTableDataRecord::create(
    TQKitConversionList* list, TQKitConversionListItem* item)
{
    // A null list or item makes no record, so a record always starts bound.
    if (list == nullptr || item == nullptr)
        return nullptr;
    return std::unique_ptr<TQCAppProgressWindowTableDataRecord>(new TQCAppProgressWindowTableDataRecord(list, item));
}

TQCAppProgressWindowTableDataRecord::TQCAppProgressWindowTableDataRecord(TQKitConversionList* list,
                                                                         TQKitConversionListItem* item)
{
    TQKitConversionListRetain(list);
    listItemHandle_ = item;
    listHandle_ = list;
    listItemId_ = TQKitConversionListItemId(item);
    std::string path;
    filePath_ = TQKitPathText(TQKitConversionListItemPath(item, path));
    isRemote_ = TQKitConversionListItemHasFlag(list, item, TQKitConversionListItem::kRemote);
    std::string scratch;
    fileName_ = TQCAppTextFromKit(TQKitConversionListItemName(item, scratch));
    // From here on engine threads may call into this record, until `cleanup()` clears the
    // callback.
    TQKitConversionListItemSetCallback(list, item, TQProgressRecordItemCallback, this);
}

TQCAppProgressWindowTableDataRecord::~TQCAppProgressWindowTableDataRecord() { cleanup(); }

void TQCAppProgressWindowTableDataRecord::cleanup()
{
    // The release pairs with the constructor's retain, so it happens once; nulling both handles
    // makes later calls, and the status and progress readers, inert.
    if (listHandle_ && listItemHandle_) {
        TQKitConversionListItemSetCallback(listHandle_, listItemHandle_, nullptr, nullptr);
        TQKitConversionListRelease(listHandle_);
    }
    listHandle_ = nullptr;
    listItemHandle_ = nullptr;
}

void TQCAppProgressWindowTableDataRecord::subscribe(TQCAppProgressWindowTableDataRecordSubscriber* subscriber)
{
    changeSubscription(subscriber, true);
}

void TQCAppProgressWindowTableDataRecord::unsubscribe(TQCAppProgressWindowTableDataRecordSubscriber* subscriber)
{
    changeSubscription(subscriber, false);
}

void TQCAppProgressWindowTableDataRecord::changeSubscription(TQCAppProgressWindowTableDataRecordSubscriber* subscriber,
                                                             bool subscribed)
{
    // A subscriber that is not a `QObject` cannot be tracked by `QPointer` and is ignored.
    auto* object = dynamic_cast<QObject*>(subscriber);
    if (!object)
        return;
    // The list is changed only on the main thread. The queued call holds a weak pointer, so a
    // subscriber deleted before it runs is skipped.
    if (!TQKitIsMainThread()) {
        QPointer<QObject> weak(object);
        TQKitPerformOnMainThread(this, [this, weak, subscribed] {
            if (weak)
                changeSubscription(dynamic_cast<TQCAppProgressWindowTableDataRecordSubscriber*>(weak.data()), subscribed);
        });
        return;
    }
    std::lock_guard lock(subscriberMutex);
    // Purges entries whose objects were destroyed without unsubscribing. Adding checks for
    // duplicates, so one object is told once per notification.
    delegates_.removeAll(nullptr);
    if (!subscribed)
        delegates_.removeAll(object);
    else if (!delegates_.contains(object))
        delegates_.append(object);
    // Kept under the mutex for `subscriberCount()`, which engine threads call.
    delegatesCount_ = static_cast<uint64_t>(delegates_.size());
}

int TQCAppProgressWindowTableDataRecord::subscriberCount() const
{
    std::lock_guard lock(subscriberMutex);
    return static_cast<int>(delegatesCount_);
}

void TQCAppProgressWindowTableDataRecord::performNotificationWithType(int type)
{
    // With no subscriber, nothing is queued to the main thread at all.
    if (subscriberCount() == 0)
        return;
    if (!TQKitIsMainThread()) {
        // Progress is read live by the subscribers: one queued progress notification is enough.
        if (type == kCallbackProgress && progressNotificationQueued_.exchange(true))
            return;
        // The flag is cleared before subscribers are told. A progress callback arriving while they
        // read the value queues a fresh notification rather than being lost.
        TQKitPerformOnMainThread(this, [this, type] {
            if (type == kCallbackProgress)
                progressNotificationQueued_ = false;
            notifySubscribers(type);
        });
        return;
    }
    notifySubscribers(type);
}

void TQCAppProgressWindowTableDataRecord::notifySubscribers(int type)
{
    // A subscriber may unsubscribe while it is told; walk a copy.
    const QList<QPointer<QObject>> subscribers = delegates_;
    for (const QPointer<QObject>& object : subscribers) {
        if (auto* subscriber = dynamic_cast<TQCAppProgressWindowTableDataRecordSubscriber*>(object.data()))
            subscriber->tableDataRecordCallbackType(this, type);
    }
}

int TQCAppProgressWindowTableDataRecord::status() const
{
    // An unbound record reports 0, which `statusText()` shows as empty.
    return listHandle_ && listItemHandle_ ? TQKitConversionListItemStatus(listHandle_, listItemHandle_) : 0;
}

uint64_t TQCAppProgressWindowTableDataRecord::statusSort() const
{
    // Sorting ascending puts every other status (key 0) first, then completed items (2), then
    // items not started (3).
    switch (status()) {
    case kStatusCompleted:
        return 2;
    case kStatusNotStarted:
        return 3;
    default:
        return 0;
    }
}

double TQCAppProgressWindowTableDataRecord::progress() const
{
    return listHandle_ && listItemHandle_ ? TQKitConversionListItemProgress(listHandle_, listItemHandle_) : 0.0;
}

uint32_t TQCAppProgressWindowTableDataRecord::completionStatusFlags() const
{
    // Passing null asks only for the flags, not the name.
    return listHandle_ && listItemHandle_ ? TQKitConversionListItemCompletion(listHandle_, listItemHandle_, nullptr)
                                          : 0;
}

QString TQCAppProgressWindowTableDataRecord::completionStatusName() const
{
    if (!listHandle_ || !listItemHandle_)
        return {};
    std::string name;
    // A zero return means the item has no completion yet, so there is no name.
    if (TQKitConversionListItemCompletion(listHandle_, listItemHandle_, &name) == 0)
        return {};
    return TQCAppTextFromKit(name.c_str());
}

std::optional<QStringList> TQCAppProgressWindowTableDataRecord::resFilePaths() const
{
    if (!listHandle_ || !listItemHandle_)
        return std::nullopt;
    std::vector<TQKitResultEntry> entries;
    // A zero return or no entries gives `nullopt`. Entries whose path text is empty are skipped,
    // so the list can be present but empty.
    if (TQKitConversionListItemResults(listHandle_, listItemHandle_, entries, 4) == 0 || entries.empty())
        return std::nullopt;
    QStringList paths;
    for (const TQKitResultEntry& entry : entries) {
        const QString path = TQKitFilePath::fromBytes(entry.path).text();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

int TQCAppProgressWindowTableDataRecord::compareByListItemId(const TQCAppProgressWindowTableDataRecord& other) const
{
    return threeWay(listItemId_, other.listItemId_);
}

int TQCAppProgressWindowTableDataRecord::compareByStatus(const TQCAppProgressWindowTableDataRecord& other) const
{
    // Ties on status key fall to the completion name, ignoring case, then to the list item id. Two
    // distinct records therefore compare equal only if their ids match.
    if (const int bySort = threeWay(statusSort(), other.statusSort()))
        return bySort;
    if (const int byName = completionStatusName().compare(other.completionStatusName(), Qt::CaseInsensitive))
        return byName < 0 ? -1 : 1;
    return compareByListItemId(other);
}
