#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/system/FileDescriptor.h"

// The ids of stored logs the collector has taken but whose rows could not be deleted yet (a full
// disk: SQLite needs room to delete). They are kept in a small file whose space is reserved when
// it is made, so that recording them needs no new room; the next run deletes the rows then, and
// sends none of them again.
//
// The file is written only by the process that sends the store's logs. Not thread-safe: used on
// the log store's queue.
class TQTMAckedLogIds final {
public:
    static constexpr size_t kCapacity = 8191;

    explicit TQTMAckedLogIds(std::filesystem::path file);
    TQTMAckedLogIds(const TQTMAckedLogIds&) = delete;
    TQTMAckedLogIds& operator=(const TQTMAckedLogIds&) = delete;

    // Opens the file (making it and reserving its room when missing) and reads it; false when it
    // cannot be used.
    bool reserve();
    // Those recorded so far, by this run or an earlier one.
    const std::vector<int64_t>& ids();
    bool hasRoomFor(size_t count);
    // False when the file cannot take them (none could be made, or it is full).
    bool record(const std::vector<int64_t>& ids);
    // The rows are deleted: no id is recorded any more.
    void forget();

private:
    std::filesystem::path file_;
    sonvale::FileDescriptor fd_;
    std::vector<int64_t> ids_;
};
