#pragma once

#include "platform/system/FileDescriptor.h"
#include "telemetry/TQTMDBStorageRecovery.h"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

// A file beside a database in which the rows a store keeps in memory only (its file is on a full
// disk, or can be neither written nor replaced) are written as well, so that they outlast the
// process, a kill included, and join the database at a later launch. Its room is taken when it is
// made, while the disk has some: a row is appended within it, and a row deleted from memory is
// marked dead in place, so neither needs new room. Where the folder takes no new file, one made by
// an earlier launch still takes rows.
//
// Records: the length of what follows the record's head, a live mark, then table, row id and
// values. The head of the file counts the bytes of records that count: a record is written before
// the count that takes it in, so a kill between the two leaves the earlier records whole.
//
// One process at a time uses the file (an flock, let go when the process ends, however it ends).
// Not thread-safe: used on the store's queue.
class TQTMWaitingRows final {
public:
    static constexpr off_t kDefaultBytes = 2 << 20;

    TQTMWaitingRows(std::filesystem::path file, off_t bytes);
    TQTMWaitingRows(const TQTMWaitingRows&) = delete;
    TQTMWaitingRows& operator=(const TQTMWaitingRows&) = delete;

    // Takes the file for this process (making it and its room when missing) and reads the rows an
    // earlier process left in it; false when it cannot be used.
    bool open();
    bool isOpen() const { return fd_.isOpen(); }
    // The live rows, by table, in row id order.
    tqtm_detail::TableRows rows() const;
    // False when the file is not open or has no room left for the row.
    bool keep(const std::string& table, int64_t rowid, const TQTMStorageRow& row);
    // The row (if written) is dead: deleted, or changed and written again.
    void forget(const std::string& table, int64_t rowid);
    // Every row is in the database now: none is live any more.
    void forgetAll();

private:
    using RowKey = std::pair<std::string, int64_t>;

    void readRecords();

    std::filesystem::path file_;
    off_t bytes_;
    sonvale::FileDescriptor fd_;
    off_t used_ = 0; // bytes of records after the head
    // Live rows by table and row id: the offset of each record and what it holds.
    std::map<RowKey, std::pair<off_t, TQTMStorageRow>> live_;
};
