#pragma once

#include "telemetry/TQTMDBStorage.h"

// Rescue of a database file the store cannot use as it is (damaged pages, or a file it may not
// write): the rows that can still be read are copied into the store's new file, and the old file
// is moved aside beside it ("<name>.damaged", replacing an older one) for whoever wants to look.
// Runs on the store's queue, like every other operation of the store.
namespace tqtm_detail {

// Rows of each table of `schema`, read from `file` in rowid order until the first page that
// cannot be read; tables that cannot be read at all give no rows.
using TableRows = std::vector<std::pair<std::string, std::vector<TQTMStorageRow>>>;
TableRows readableRows(const std::filesystem::path& file, const TQTMStorageSchema& schema);

// Moves `file` aside with its write-ahead log and shared-memory index; false when it stays.
bool moveFileAside(const std::filesystem::path& file);

// Inserts the rows again, row ids included, in one transaction; the first failure's code.
int restoreRows(const TableRows& tables, sqlite3* db);

} // namespace tqtm_detail
