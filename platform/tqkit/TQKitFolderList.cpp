/*
 * Stores the list as text keys Folder0, Folder1, … plus FolderCount and FolderSelected in one
 * settings section. Each entry is a fixed-size TQKitFolderItem whose path buffer and reference
 * bytes hold the same path. Load reads the entries that fit, and TidyAfterLoad drops blanks and
 * repeats while keeping the selected folder. Save rewrites the keys and removes those past the new
 * count.
 */
#include "platform/tqkit/TQKitFolderList.h"

#include "platform/system/PercentEncoding.h"
#include "platform/tqkit/TQKitSettings.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kCountKey = "FolderCount";
constexpr const char* kSelectedKey = "FolderSelected";

std::string folderKey(size_t index) { return "Folder" + std::to_string(index); }

} // namespace

bool TQKitFolderItem::Fits(const std::string& folder) { return folder.size() < kPathCapacity; }

bool TQKitFolderItem::SetPath(const std::string& folder)
{
    if (!Fits(folder))
        return false;
    // Zeroing first keeps a shorter path NUL-terminated after a longer one; Fits leaves room for
    // that NUL.
    std::memset(path, 0, sizeof path);
    std::memcpy(path, folder.data(), folder.size());
    std::memcpy(reference, folder.data(), folder.size());
    referenceLength = folder.size();
    return true;
}

bool TQKitFolderItem::ResolvePath(std::string& out) const
{
    // A default item has referenceLength 0 and resolves to nothing.
    if (referenceLength == 0)
        return false;
    out.assign(reinterpret_cast<const char*>(reference), referenceLength);
    return true;
}

void TQKitFolderList::Load(const char* section)
{
    items_.clear();
    // A negative stored count loads as an empty list.
    const int count = std::max(0, TQKitSettingReadInt(section, kCountKey, 0));
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<TQKitFolderItem>();
        // A stored path that does not fit is left out rather than cut.
        if (item->SetPath(sonvale::pathFromText(TQKitSettingReadText(section, folderKey(i).c_str(), ""))))
            items_.push_back(std::move(item));
    }
    // A stored selection past the loaded entries becomes none.
    selected_ = TQKitSettingReadInt(section, kSelectedKey, -1);
    if (selected_ >= static_cast<int>(items_.size()))
        selected_ = -1;
}

void TQKitFolderList::Save(const char* section) const
{
    // The old count tells which keys to remove: with 5 stored and 3 now, Folder3 and Folder4 go.
    const int previous = TQKitSettingReadInt(section, kCountKey, 0);
    for (size_t i = 0; i < items_.size(); ++i)
        TQKitSettingWriteText(section, folderKey(i).c_str(), sonvale::pathText(items_[i]->path).c_str());
    for (int i = static_cast<int>(items_.size()); i < previous; ++i)
        TQKitSettingRemove(section, folderKey(i).c_str());
    TQKitSettingWriteInt(section, kCountKey, static_cast<int>(items_.size()));
    TQKitSettingWriteInt(section, kSelectedKey, selected_);
}

void TQKitFolderList::TidyAfterLoad()
{
    // The selection is kept by path because dropping entries shifts indices; this relies on
    // selected_ being inside the list, which Load ensures.
    const std::string selectedPath = selected_ >= 0 ? items_[selected_]->path : "";
    std::vector<std::unique_ptr<TQKitFolderItem>> kept;
    for (auto& item : items_) {
        const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const auto& other) {
            return std::strcmp(other->path, item->path) == 0;
        });
        // Empty paths and later copies go; the first occurrence of each path keeps its place.
        if (item->path[0] != '\0' && !repeated)
            kept.push_back(std::move(item));
    }
    items_ = std::move(kept);
    selected_ = -1;
    for (size_t i = 0; i < items_.size() && !selectedPath.empty(); ++i) {
        if (selectedPath == items_[i]->path)
            selected_ = static_cast<int>(i);
    }
}

void TQKitFolderList::TidyBeforeMenu()
{
    if (selected_ >= static_cast<int>(items_.size()))
        selected_ = -1;
}

const TQKitFolderItem* TQKitFolderList::Add(const std::string& folder)
{
    // An existing entry is returned as it is, so Add never makes a duplicate.
    if (const TQKitFolderItem* existing = Find(folder))
        return existing;
    auto item = std::make_unique<TQKitFolderItem>();
    if (!item->SetPath(folder))
        return nullptr;
    items_.push_back(std::move(item));
    return items_.back().get();
}

bool TQKitFolderList::AddRecent(const std::string& folder, size_t capacity)
{
    auto item = std::make_unique<TQKitFolderItem>();
    // A capacity of 0 or an oversized path fails before the list changes.
    if (capacity == 0 || !item->SetPath(folder))
        return false;
    // Any earlier copy is removed so the folder moves to the front; the oldest entries past
    // capacity are cut from the end.
    std::erase_if(items_, [&](const auto& other) { return folder == other->path; });
    items_.insert(items_.begin(), std::move(item));
    if (items_.size() > capacity)
        items_.resize(capacity);
    selected_ = 0;
    return true;
}

const TQKitFolderItem* TQKitFolderList::Find(const std::string& folder) const
{
    for (const auto& item : items_) {
        if (folder == item->path)
            return item.get();
    }
    return nullptr;
}

void TQKitFolderList::clear()
{
    items_.clear();
    selected_ = -1;
}

void TQKitFolderList::Select(int index)
{
    if (index >= 0 && index < static_cast<int>(items_.size()))
        selected_ = index;
}
