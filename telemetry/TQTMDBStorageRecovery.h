#pragma once

#include "platform/system/StoredFile.h"
#include "telemetry/TQTMDBStorage.h"

#include <optional>
#include <string>
#include <string_view>

// Rescue of a database file the store cannot use as it is (damaged pages, or a file it may not
// write): the file is set aside beside it, with its write-ahead log and journal, under the first
// free numbered name ("<name>.damaged-1", "-2", ...) so that an earlier copy is never replaced, and
// the rows that can still be read from the copy go into the store's new file. What is no file at
// all (a folder, a pipe, a device, a link) is moved aside the same way, unread. Runs on the store's
// queue, like every other operation.
namespace tqtm_detail {

// Rows of each table of `schema`, read from `file` in rowid order; a damaged page costs only the
// rows on it, the rows after it are read too. Tables that cannot be read at all give no rows.
using TableRows = std::vector<std::pair<std::string, std::vector<TQTMStorageRow>>>;
TableRows readableRows(const std::filesystem::path& file, const TQTMStorageSchema& schema);
// The same from a connection that is open already.
TableRows readableRowsInOpenedDatabase(sqlite3* db, const TQTMStorageSchema& schema);
size_t rowCount(const TableRows& tables);

// Why what stands at `file` is no database file the store could open (without opening it, so a
// pipe holds nobody): a symbolic link, a folder, something else that is no regular file. Nothing
// when it is missing or a regular file, whatever its size. Holds for the file's companions too
// ("-wal", "-shm", "-journal"), which SQLite opens beside it.
std::optional<std::string> unusableFileReason(const std::filesystem::path& file);

// Whether another process holds a lock on the database or its shared-memory index: the file is in
// use, so it and its companions are left alone.
bool inUseElsewhere(const std::filesystem::path& file);

// The companions SQLite keeps beside a database file.
extern const char* const kCompanionSuffixes[3];

// Sets `file` aside (sonvale::setFileAside), its "-wal", "-shm" and "-journal" along; `what` names
// it in the log line.
sonvale::SetAsideFile moveFileAside(const std::filesystem::path& file, std::string_view what, std::string_view why);

// Inserts the rows again, row ids included, in one transaction; the first failure's code. A row
// whose id is there already is left as it is, so that rows moved twice (a kill between the move
// and the deletion of their source) are there once.
int restoreRows(const TableRows& tables, sqlite3* db);

} // namespace tqtm_detail
