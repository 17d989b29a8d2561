/*
 * Keeps a reserved file of row records that outlast the process. Offset 0 holds a count of used
 * record bytes, and each record after it holds a length, a live or dead mark and a serialized
 * body. open takes an exclusive non-blocking lock and rebuilds live_ from the file. keep appends a
 * record and then rewrites the count, forget overwrites one mark in place, and forgetAll zeroes
 * the count; rows() groups live_ by table.
 */
#include "telemetry/TQTMWaitingRows.h"

#include "telemetry/TQTMReservedFile.h"

#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// The head: the count of record bytes that follow it.
constexpr off_t kHeadBytes = sizeof(uint64_t);
// A record's head: the length of its body, then its mark.
constexpr off_t kRecordHeadBytes = sizeof(uint32_t) + sizeof(uint32_t);
// The mark follows the length, so a record at file offset p has its mark at p + 4.
constexpr off_t kMarkOffset = sizeof(uint32_t);
constexpr uint32_t kLive = 1;
constexpr uint32_t kDead = 0;

enum ValueType : uint8_t { kNull, kInteger, kText };

class Writer {
public:
    // Copies the value's bytes in host order; Reader::get reads them back the same way, and
    // ValueType's uint8_t base makes each type tag one byte.
    template <typename T> void put(T value)
    {
        const auto* bytes = reinterpret_cast<const char*>(&value);
        bytes_.append(bytes, sizeof value);
    }
    void putText(const std::string& text)
    {
        put(static_cast<uint32_t>(text.size()));
        bytes_ += text;
    }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

// Reads what a Writer wrote; nothing once the bytes run short (a damaged record).
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <typename T> std::optional<T> get()
    {
        if (bytes_.size() < sizeof(T))
            return std::nullopt;
        T value;
        std::memcpy(&value, bytes_.data(), sizeof value);
        bytes_.remove_prefix(sizeof value);
        return value;
    }
    std::optional<std::string> getText()
    {
        const std::optional<uint32_t> size = get<uint32_t>();
        if (!size || bytes_.size() < *size)
            return std::nullopt;
        std::string text(bytes_.substr(0, *size));
        bytes_.remove_prefix(*size);
        return text;
    }

private:
    std::string_view bytes_;
};

// For table "t", row id 7 and one integer value, the body is 4 + 1 for the text, 8 for the row id,
// 4 for the count and 1 + 8 for the tagged integer: 26 bytes.
std::string body(const std::string& table, int64_t rowid, const TQTMStorageRow& row)
{
    Writer writer;
    writer.putText(table);
    writer.put(rowid);
    writer.put(static_cast<uint32_t>(row.size()));
    for (const TQTMStorageValue& value : row) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            writer.put(kText);
            writer.putText(*text);
        } else if (const auto* number = std::get_if<int64_t>(&value)) {
            writer.put(kInteger);
            writer.put(*number);
        } else {
            writer.put(kNull);
        }
    }
    return std::move(writer.bytes());
}

struct ReadRecord {
    std::string table;
    int64_t rowid;
    TQTMStorageRow row;
};

std::optional<ReadRecord> recordFrom(std::string_view bytes)
{
    Reader reader(bytes);
    const std::optional<std::string> table = reader.getText();
    const std::optional<int64_t> rowid = reader.get<int64_t>();
    const std::optional<uint32_t> count = reader.get<uint32_t>();
    if (!table || !rowid || !count)
        return std::nullopt;
    ReadRecord record{*table, *rowid, {}};
    // A tag other than text or integer, kNull included, adds a null and reads nothing more.
    // Running short anywhere rejects the whole record, while bytes left over after the values are
    // ignored.
    for (uint32_t i = 0; i < *count; ++i) {
        const std::optional<uint8_t> type = reader.get<uint8_t>();
        if (!type)
            return std::nullopt;
        if (*type == kText) {
            std::optional<std::string> text = reader.getText();
            if (!text)
                return std::nullopt;
            record.row.emplace_back(std::move(*text));
        } else if (*type == kInteger) {
            const std::optional<int64_t> number = reader.get<int64_t>();
            if (!number)
                return std::nullopt;
            record.row.emplace_back(*number);
        } else {
            record.row.emplace_back(std::monostate{});
        }
    }
    return record;
}

} // namespace

TQTMWaitingRows::TQTMWaitingRows(std::filesystem::path file, off_t bytes)
    : file_(std::move(file)), bytes_(bytes)
{
}

bool TQTMWaitingRows::open()
{
    if (fd_.isOpen())
        return true;
    sonvale::FileDescriptor fd = TQTMOpenReservedFile(file_, bytes_);
    // A lock held by another process makes open fail at once rather than wait. fd_ is set before
    // readRecords because readRecords reads through it.
    if (!fd.isOpen() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    fd_ = std::move(fd);
    readRecords();
    return true;
}

void TQTMWaitingRows::readRecords()
{
    uint64_t used = 0;
    // A short read, or a count larger than the room after the head, is taken as no records.
    if (::pread(fd_.get(), &used, sizeof used, 0) != sizeof used || used > static_cast<uint64_t>(bytes_ - kHeadBytes))
        used = 0;
    std::string records(used, '\0');
    if (used > 0 && ::pread(fd_.get(), records.data(), used, kHeadBytes) != static_cast<ssize_t>(used))
        used = 0;
    used_ = static_cast<off_t>(used);
    // A record that does not read whole ends the rows that count: those before it are kept.
    for (off_t at = 0; at + kRecordHeadBytes <= used_;) {
        uint32_t length = 0;
        uint32_t mark = kDead;
        std::memcpy(&length, records.data() + at, sizeof length);
        std::memcpy(&mark, records.data() + at + kMarkOffset, sizeof mark);
        // A length that runs past the counted bytes stops the walk.
        if (length > used_ - at - kRecordHeadBytes)
            break;
        // A live record whose body does not parse is skipped, but the walk goes on because its
        // length is known. A later record with the same table and row id replaces the earlier one
        // in live_.
        if (mark == kLive)
            if (std::optional<ReadRecord> record =
                    recordFrom(std::string_view(records).substr(at + kRecordHeadBytes, length)))
                live_[{record->table, record->rowid}] = {kHeadBytes + at, std::move(record->row)};
        at += kRecordHeadBytes + length;
    }
}

tqtm_detail::TableRows TQTMWaitingRows::rows() const
{
    tqtm_detail::TableRows tables;
    for (const auto& [key, record] : live_) {
        // live_ is ordered by table and then row id, so each table's rows sit together: keys
        // (a,1), (a,3), (b,2) give table a with two rows, then b with one.
        if (tables.empty() || tables.back().first != key.first)
            tables.emplace_back(key.first, std::vector<TQTMStorageRow>{});
        tables.back().second.push_back(record.second);
    }
    return tables;
}

bool TQTMWaitingRows::keep(const std::string& table, int64_t rowid, const TQTMStorageRow& row)
{
    if (!fd_.isOpen())
        return false;
    forget(table, rowid);
    const std::string bytes = body(table, rowid, row);
    const off_t size = kRecordHeadBytes + static_cast<off_t>(bytes.size());
    // With the 26-byte body above, the record takes 34 bytes, and it fits only if that much room
    // remains after the head and the bytes already used.
    if (size > bytes_ - kHeadBytes - used_)
        return false;
    Writer record;
    record.put(static_cast<uint32_t>(bytes.size()));
    record.put(kLive);
    record.bytes() += bytes;
    const off_t at = kHeadBytes + used_;
    const uint64_t used = static_cast<uint64_t>(used_ + size);
    // The record is written before the count that takes it in. If either write fails, used_ and
    // live_ stay as they were, and the next keep writes at the same offset.
    if (!TQTMWriteReservedBytes(fd_, record.bytes().data(), record.bytes().size(), at) ||
        !TQTMWriteReservedBytes(fd_, &used, sizeof used, 0))
        return false;
    used_ += size;
    live_[{table, rowid}] = {at, row};
    return true;
}

void TQTMWaitingRows::forget(const std::string& table, int64_t rowid)
{
    const auto record = live_.find({table, rowid});
    if (record == live_.end())
        return;
    // The row leaves live_ only once its dead mark is written, so after a failed write it still
    // appears in rows().
    if (TQTMWriteReservedBytes(fd_, &kDead, sizeof kDead, record->second.first + kMarkOffset))
        live_.erase(record);
}

void TQTMWaitingRows::forgetAll()
{
    const uint64_t none = 0;
    // Only the count is zeroed. The old records stay in the file past the count, so readRecords
    // ignores them and the next keep writes over them.
    if (fd_.isOpen() && TQTMWriteReservedBytes(fd_, &none, sizeof none, 0)) {
        used_ = 0;
        live_.clear();
    }
}
