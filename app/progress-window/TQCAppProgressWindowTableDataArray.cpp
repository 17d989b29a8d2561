/*
 * Builds the rows of a progress table from a conversion list. The constructor snapshots the list's
 * items and left-out items and their ids. `arranged_` maps each row to an item index, so a sort
 * reorders rows without moving items or records. Records are made one at a time through
 * `recordOf()` and kept until the array dies.
 */
#include "app/progress-window/TQCAppProgressWindowTableDataArray.h"

#include "app/progress-window/TQCAppProgressWindowTableDataRecord.h"
#include "app/progress-window/TQCAppProgressWindowTexts.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConversionListItem.h"
#include "engine/TQKitConverter.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>

std::unique_ptr<TQCAppProgressWindowTableDataArray> TQCAppProgressWindowTableDataArray::create(TQKitConversionList* list)
{
    if (list == nullptr)
        return nullptr;
    return std::unique_ptr<TQCAppProgressWindowTableDataArray>(new TQCAppProgressWindowTableDataArray(list));
}

TQCAppProgressWindowTableDataArray::TQCAppProgressWindowTableDataArray(TQKitConversionList* list) : listHandle_(list)
{
    // This reference is released in `cleanup()`; each record also takes its own.
    TQKitConversionListRetain(list);
    TQKitConversionListGetItems(list, items_);
    // The files of source folders the batch left out follow, each with its reason.
    std::vector<TQKitConversionListItem*> leftOut;
    TQKitConversionListGetLeftOutItems(list, leftOut);
    items_.insert(items_.end(), leftOut.begin(), leftOut.end());
    itemIds_.reserve(items_.size());
    for (const TQKitConversionListItem* item : items_)
        itemIds_.push_back(TQKitConversionListItemId(item));
    // `records_` starts all empty and is filled on demand; `arranged_` starts as 0, 1, 2, … so row
    // n shows item n until a sort.
    records_.resize(items_.size());
    arranged_.resize(items_.size());
    std::iota(arranged_.begin(), arranged_.end(), size_t{0});
}

TQCAppProgressWindowTableDataArray::~TQCAppProgressWindowTableDataArray() { cleanup(); }

void TQCAppProgressWindowTableDataArray::cleanup()
{
    // Records are unbound but not freed, so a cell still pointing at one stays valid. A second
    // call from the destructor finds a null handle and does nothing.
    for (const auto& record : records_)
        if (record)
            record->cleanup();
    if (listHandle_)
        TQKitConversionListRelease(listHandle_);
    listHandle_ = nullptr;
}

TQCAppProgressWindowTableDataRecord* TQCAppProgressWindowTableDataArray::recordAt(size_t row)
{
    return row < arranged_.size() ? recordOf(arranged_[row]) : nullptr;
}

TQCAppProgressWindowTableDataRecord* TQCAppProgressWindowTableDataArray::recordOf(size_t item)
{
    std::unique_ptr<TQCAppProgressWindowTableDataRecord>& record = records_[item];
    // After `cleanup()` no record is made, so a row never asked for yields null.
    if (!record && listHandle_)
        record = TQCAppProgressWindowTableDataRecord::create(listHandle_, items_[item]);
    return record.get();
}

void TQCAppProgressWindowTableDataArray::sortByListItemId()
{
    // Stable, so rows whose items have equal ids keep their current order.
    std::stable_sort(arranged_.begin(), arranged_.end(), [this](size_t a, size_t b) { return itemIds_[a] < itemIds_[b]; });
}

void TQCAppProgressWindowTableDataArray::sortByStatus()
{
    if (!listHandle_)
        return;
    // The comparator dereferences both records, so every one is made first; after `cleanup()` they
    // could not be, hence the early return.
    for (size_t item = 0; item < records_.size(); ++item)
        recordOf(item);
    std::stable_sort(arranged_.begin(), arranged_.end(),
                     [this](size_t a, size_t b) { return records_[a]->compareByStatus(*records_[b]) < 0; });
}

QStringList TQCAppProgressWindowTableDataArray::completionStatusNames() const
{
    // The set drops duplicate names and orders them by byte value; an item whose completion call
    // returns 0 adds nothing.
    std::set<std::string> distinct;
    if (listHandle_)
        for (const TQKitConversionListItem* item : items_)
            if (std::string name; TQKitConversionListItemCompletion(listHandle_, item, &name) != 0)
                distinct.insert(std::move(name));
    QStringList names;
    for (const std::string& name : distinct)
        names.append(TQCAppTextFromKit(name.c_str()));
    return names;
}
