#include "telemetry/TQTMDBStorageRecovery.h"

#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMUtility.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace tqtm_detail {

const char* const kCompanionSuffixes[3] = {"-wal", "-shm", "-journal"};

namespace {

struct Statement {
    sqlite3_stmt* statement = nullptr;
    ~Statement() { sqlite3_finalize(statement); }
};

// Whether a row at or after `rowid` can be reached: the seek goes through the pages in its way.
bool canSeek(sqlite3* db, const std::string& table, int64_t rowid)
{
    Statement probe;
    const std::string query = "SELECT rowid FROM \"" + table + "\" WHERE rowid >= ? ORDER BY rowid LIMIT 1;";
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &probe.statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(probe.statement, 1, rowid);
    const int step = sqlite3_step(probe.statement);
    return step == SQLITE_ROW || step == SQLITE_DONE;
}

// The first rowid after `after` from which the table reads again, past the damaged page that
// stopped the read: widening steps find a place beyond it, halving steps the nearest such place.
std::optional<int64_t> nextReadableRowid(sqlite3* db, const std::string& table, int64_t after)
{
    int64_t failing = after;
    int64_t reachable = 0;
    for (int64_t step = 1;; step *= 2) {
        if ((after > 0 && step > std::numeric_limits<int64_t>::max() - after) || step > (int64_t{1} << 62))
            return std::nullopt;
        if (canSeek(db, table, after + step)) {
            reachable = after + step;
            break;
        }
        failing = after + step;
    }
    while (reachable - failing > 1) {
        const int64_t middle = failing + (reachable - failing) / 2;
        (canSeek(db, table, middle) ? reachable : failing) = middle;
    }
    return reachable;
}

std::vector<TQTMStorageRow> readableTableRows(sqlite3* db, const std::string& table, size_t width)
{
    std::vector<TQTMStorageRow> rows;
    const std::string query = "SELECT rowid, * FROM \"" + table + "\" WHERE rowid >= ? ORDER BY rowid;";
    int64_t from = std::numeric_limits<int64_t>::min() + 1; // so that "the row before" exists
    for (;;) {
        Statement select;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &select.statement, nullptr) != SQLITE_OK)
            return rows;
        sqlite3_bind_int64(select.statement, 1, from);
        int step;
        int64_t last = from - 1;
        while ((step = sqlite3_step(select.statement)) == SQLITE_ROW) {
            last = sqlite3_column_int64(select.statement, 0);
            if (static_cast<size_t>(sqlite3_column_count(select.statement)) != width + 1)
                continue;
            TQTMStorageRow row;
            for (size_t i = 1; i <= width; ++i)
                row.push_back(TQTMDBStorage::columnValueFromStatementAtIndex(select.statement, static_cast<int>(i)));
            rows.push_back(std::move(row));
        }
        if (step == SQLITE_DONE || last == std::numeric_limits<int64_t>::max())
            return rows;
        // A page that cannot be read costs its rows only; a row whose own bytes cannot be read is
        // passed over, so every round moves on.
        const std::optional<int64_t> next = nextReadableRowid(db, table, last);
        if (!next)
            return rows;
        from = std::max({*next, last + 1, from + 1});
    }
}

std::string withSuffix(const std::filesystem::path& file, const std::string& suffix)
{
    return file.string() + suffix;
}

} // namespace

TableRows readableRowsInOpenedDatabase(sqlite3* db, const TQTMStorageSchema& schema)
{
    TableRows tables;
    for (const auto& [table, columns] : schema)
        tables.emplace_back(table, readableTableRows(db, table, columns.size()));
    return tables;
}

TableRows readableRows(const std::filesystem::path& file, const TQTMStorageSchema& schema)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    TQTMStorageDatabase db(raw);
    if (opened != SQLITE_OK)
        return {};
    return readableRowsInOpenedDatabase(db.get(), schema);
}

size_t rowCount(const TableRows& tables)
{
    size_t count = 0;
    for (const auto& [table, rows] : tables)
        count += rows.size();
    return count;
}

std::optional<std::string> unusableFileReason(const std::filesystem::path& file)
{
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return std::nullopt; // missing: made anew at the open
    // Followed, a link would have the store write whatever file it names.
    if (S_ISLNK(info.st_mode))
        return "it is a symbolic link";
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    if (!S_ISREG(info.st_mode))
        return "it is no regular file";
    return std::nullopt;
}

bool inUseElsewhere(const std::filesystem::path& file)
{
    for (const std::string& path : {file.string(), withSuffix(file, "-shm")}) {
        // Only regular files are looked into, without waiting: a pipe in their place holds nobody.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool held = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                          ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

sonvale::SetAsideFile moveFileAside(const std::filesystem::path& file, std::string_view what, std::string_view why)
{
    return sonvale::setFileAside(file, what, why, {std::begin(kCompanionSuffixes), std::end(kCompanionSuffixes)});
}

int restoreRows(const TableRows& tables, sqlite3* db)
{
    size_t restored = 0;
    int result = TQTMDBStorage::executeNonSelectionQueryInOpenedDatabase("BEGIN;", db);
    for (const auto& [table, rows] : tables) {
        for (const TQTMStorageRow& row : rows) {
            std::string marks;
            TQTMStorageBindableArray values;
            for (const TQTMStorageValue& value : row) {
                marks += marks.empty() ? "?" : ", ?";
                if (const auto* text = std::get_if<std::string>(&value))
                    values.addString(*text);
                else if (std::holds_alternative<int64_t>(value))
                    values.addNumber(TQTMStorageInteger(value));
                else
                    values.addString(std::nullopt);
            }
            if (result == SQLITE_OK)
                result = TQTMDBStorage::executeNonSelectionQueryInOpenedDatabase(
                    "INSERT OR IGNORE INTO \"" + table + "\" VALUES (" + marks + ");", db, &values);
            restored += result == SQLITE_OK;
        }
    }
    // On a full disk the rows wait in the cache until the commit, which is what fails then.
    if (result == SQLITE_OK)
        result = TQTMDBStorage::executeNonSelectionQueryInOpenedDatabase("COMMIT;", db);
    if (result != SQLITE_OK && sqlite3_get_autocommit(db) == 0)
        TQTMDBStorage::executeNonSelectionQueryInOpenedDatabase("ROLLBACK;", db);
    if (result == SQLITE_OK && restored > 0)
        TQTMLogInfo(kTQTMCoreLogTag, "Kept " + std::to_string(restored) + " row(s) of the database set aside.");
    return result;
}

} // namespace tqtm_detail
