// The statements the stores run on a connection that is open already: no state of a store.

#include "telemetry/TQTMDBStorage.h"

#include "telemetry/TQTMLogger.h"

#include <sqlite3.h>

namespace {

// Gives the numeric code, then a new line and a tab, then SQLite's message for the connection's
// last error; the log lines below append it after "result=".
std::string errorText(int code, sqlite3* db)
{
    return std::to_string(code) + "\n\t" + sqlite3_errmsg(db);
}

} // namespace

// Checks every table of the schema before creating any of them. A failing existence check
// therefore returns before anything is created. A table that exists already is kept as it is,
// whatever its columns. The CREATE statements run one by one outside a transaction, so on the
// first failing one its code is returned and the tables created before it stay.
int TQTMDBStorage::createTablesWithSchemaInOpenedDatabase(const TQTMStorageSchema& schema,
                                                          sqlite3* db)
{
    std::vector<std::string> statements;
    for (const auto& [table, columns] : schema) {
        int result = SQLITE_OK;
        const bool exists = tableExistsInOpenedDatabase(table, db, &result);
        if (result != SQLITE_OK)
            return result;
        if (!exists)
            statements.push_back("CREATE TABLE \"" + table + "\" (" +
                                 columnsQueryFromColumnsSchema(columns) + ");");
    }
    for (const std::string& statement : statements)
        if (const int result = executeNonSelectionQueryInOpenedDatabase(statement, db))
            return result;
    return SQLITE_OK;
}

// Builds the column list of a CREATE TABLE statement. Each name is quoted and followed by its
// constraint words, joined by spaces. For example, ("id", {"INTEGER", "PRIMARY KEY"}) and ("name",
// {}) give "\"id\" INTEGER PRIMARY KEY, \"name\" ", where the empty constraint list leaves a
// trailing space.
std::string TQTMDBStorage::columnsQueryFromColumnsSchema(const TQTMStorageColumnsSchema& columns)
{
    std::string query;
    for (const auto& [name, constraints] : columns) {
        if (!query.empty())
            query += ", ";
        query += "\"" + name + "\"";
        std::string words;
        for (const std::string& word : constraints)
            words += (words.empty() ? "" : " ") + word;
        query += " " + words;
    }
    return query;
}

// Maps each table's column names to their positions in schema order, which is also the order of
// columns in the created tables. If a column name appears twice, the later position wins.
TQTMStorageColumnIndexes TQTMDBStorage::columnsIndexes(const TQTMStorageSchema& schema)
{
    TQTMStorageColumnIndexes indexes;
    for (const auto& [table, columns] : schema)
        for (size_t i = 0; i < columns.size(); ++i)
            indexes[table][columns[i].first] = i;
    return indexes;
}

// Counts the sqlite_master entries of type table with this name, bound as a parameter. False both
// when the table is missing and when the query fails; only the code in `result` tells the two
// apart.
bool TQTMDBStorage::tableExistsInOpenedDatabase(const std::string& table, sqlite3* db, int* result)
{
    TQTMStorageBindableArray values;
    values.addString(table);
    const std::vector<TQTMStorageRow> rows = executeSelectionQueryInOpenedDatabase(
        "SELECT COUNT(*) FROM \"sqlite_master\" WHERE \"type\"='table' AND \"name\"=?;", db,
        result, &values);
    return !rows.empty() && !rows[0].empty() && TQTMStorageInteger(rows[0][0]) != 0;
}

// Reads the header's user_version. It is 0 both in a fresh file and when the query fails, so
// callers need the code in `result` to tell them apart.
uint64_t TQTMDBStorage::versionInOpenedDatabaseResult(sqlite3* db, int* result)
{
    const std::vector<TQTMStorageRow> rows =
        executeSelectionQueryInOpenedDatabase("PRAGMA user_version", db, result, nullptr);
    if (rows.empty() || rows[0].empty())
        return 0;
    return static_cast<uint64_t>(TQTMStorageInteger(rows[0][0]));
}

void TQTMDBStorage::setVersionInOpenedDatabase(uint64_t version, sqlite3* db)
{
    executeSelectionQueryInOpenedDatabase("PRAGMA user_version = " + std::to_string(version), db,
                                          nullptr, nullptr);
}

bool TQTMDBStorage::passesQuickCheckInOpenedDatabase(sqlite3* db)
{
    return quickCheckInOpenedDatabase(db) == SQLITE_OK;
}

// When another program holds the file, its code is passed on unchanged so that a held file is
// never taken for a damaged one. Otherwise the database counts as sound only when the check
// returns a single row reading "ok". Listed problems, which come one per row, and any other
// failure all become SQLITE_CORRUPT.
int TQTMDBStorage::quickCheckInOpenedDatabase(sqlite3* db)
{
    int result = SQLITE_OK;
    const std::vector<TQTMStorageRow> rows =
        executeSelectionQueryInOpenedDatabase("PRAGMA quick_check;", db, &result, nullptr);
    if (isHeldByAnotherProgram(result))
        return result;
    const std::string* verdict =
        rows.size() == 1 && !rows[0].empty() ? std::get_if<std::string>(&rows[0][0]) : nullptr;
    return result == SQLITE_OK && verdict && *verdict == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

// A value of 1 means FULL. Switching auto_vacuum on in a file that already has tables only takes
// effect after a VACUUM, which rewrites the whole file. That is why both statements run, and why
// they run only when the mode differs.
void TQTMDBStorage::enableAutoVacuumInOpenedDatabase(sqlite3* db)
{
    if (querySingleValueInOpenedDatabase("PRAGMA auto_vacuum", db) == 1)
        return;
    TQTMLogDebug(kTQTMCoreLogTag, "Vacuuming database and enabling auto_vacuum");
    executeSelectionQueryInOpenedDatabase("PRAGMA auto_vacuum = FULL;", db, nullptr, nullptr);
    executeSelectionQueryInOpenedDatabase("VACUUM;", db, nullptr, nullptr);
}

// Steps the statement once. Only SQLITE_DONE counts as success; a statement that yields a row
// returns SQLITE_ROW and is logged as an error. A full disk or a file held by another program is
// logged at debug level only.
int TQTMDBStorage::executeNonSelectionQueryInOpenedDatabase(const std::string& query, sqlite3* db,
                                                            const TQTMStorageBindableArray* values)
{
    return executeQueryInOpenedDatabaseWithValuesUsingBlock(
        query, db, values, [db](sqlite3_stmt* statement) {
            const int result = sqlite3_step(statement);
            if (result == SQLITE_DONE)
                return SQLITE_OK;
            if (isDamagedFile(result))
                TQTMLogError(kTQTMCoreLogTag,
                             "A database file is corrupted, result=" + errorText(result, db));
            else if (result == SQLITE_FULL || isHeldByAnotherProgram(result))
                // The callers say what a full store or a held file means for their statement.
                TQTMLogDebug(kTQTMCoreLogTag, "Query failed with error: " + errorText(result, db));
            else
                TQTMLogError(kTQTMCoreLogTag,
                             "Could not execute the statement, result=" + errorText(result, db));
            return result;
        });
}

// Prepares the statement, binds `values` when given, runs `block`, and finalizes the statement on
// every path. A binding failure skips `block` and returns the binding code. A finalize failure is
// only logged, and only when the run itself succeeded; the run's own code is what gets returned.
int TQTMDBStorage::executeQueryInOpenedDatabaseWithValuesUsingBlock(
    const std::string& query, sqlite3* db, const TQTMStorageBindableArray* values,
    const std::function<int(sqlite3_stmt*)>& block)
{
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr);
    if (prepared != SQLITE_OK) {
        TQTMLogError(kTQTMCoreLogTag,
                     "Failed to prepare SQLite statement, result=" + errorText(prepared, db));
        sqlite3_finalize(statement);
        return prepared;
    }
    const int bound = values ? values->bindAllValuesWithStatementInOpenedDatabase(statement, db)
                             : SQLITE_OK;
    const int result = bound == SQLITE_OK ? block(statement) : bound;
    if (const int finalized = sqlite3_finalize(statement);
        finalized != SQLITE_OK && result == SQLITE_OK)
        TQTMLogError(kTQTMCoreLogTag,
                     "Failed to finalize SQLite statement, result=" + errorText(finalized, db));
    return result;
}

// Rows with no columns are skipped. When a step fails, the rows read before the failure are still
// returned, and the code goes to `result` when that pointer is not null.
std::vector<TQTMStorageRow> TQTMDBStorage::executeSelectionQueryInOpenedDatabase(
    const std::string& query, sqlite3* db, int* result, const TQTMStorageBindableArray* values)
{
    std::vector<TQTMStorageRow> rows;
    const int code = executeQueryInOpenedDatabaseWithValuesUsingBlock(
        query, db, values, [&](sqlite3_stmt* statement) {
            int step;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                const int columns = sqlite3_column_count(statement);
                if (columns == 0)
                    continue;
                TQTMStorageRow row;
                for (int i = 0; i < columns; ++i)
                    row.push_back(columnValueFromStatementAtIndex(statement, i));
                rows.push_back(std::move(row));
            }
            if (step == SQLITE_DONE)
                return SQLITE_OK;
            TQTMLogError(kTQTMCoreLogTag, "Query failed with error: " + errorText(step, db));
            return step;
        });
    if (result)
        *result = code;
    return rows;
}

// Integers, text and NULL map onto the value variant. Text is copied by its byte count, so
// embedded NUL bytes are kept, and a null text pointer gives an empty string. REAL and BLOB
// columns fall to the default branch and become a null value with an error logged.
TQTMStorageValue TQTMDBStorage::columnValueFromStatementAtIndex(sqlite3_stmt* statement, int index)
{
    const int type = sqlite3_column_type(statement, index);
    switch (type) {
    case SQLITE_INTEGER:
        return static_cast<int64_t>(sqlite3_column_int64(statement, index));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return std::string(text ? text : "",
                           static_cast<size_t>(sqlite3_column_bytes(statement, index)));
    }
    case SQLITE_NULL:
        return std::monostate{};
    default:
        TQTMLogError(kTQTMCoreLogTag, "Could not retrieve column value at index " +
                                          std::to_string(index) +
                                          " from statement: unknown type " + std::to_string(type) +
                                          ".");
        return std::monostate{};
    }
}

int64_t TQTMDBStorage::getPageSizeInOpenedDatabase(sqlite3* db)
{
    return querySingleValueInOpenedDatabase("PRAGMA page_size;", db);
}

int64_t TQTMDBStorage::getPageCountInOpenedDatabase(sqlite3* db)
{
    return querySingleValueInOpenedDatabase("PRAGMA page_count;", db);
}

int64_t TQTMDBStorage::getMaxPageCountInOpenedDatabase(sqlite3* db)
{
    return querySingleValueInOpenedDatabase("PRAGMA max_page_count;", db);
}

// Returns the statement's code. SQLite does not lower the limit below the file's current page
// count.
int TQTMDBStorage::setMaxPageCountInOpenedDatabase(int64_t pageCount, sqlite3* db)
{
    int result = SQLITE_OK;
    executeSelectionQueryInOpenedDatabase("PRAGMA max_page_count = " + std::to_string(pageCount),
                                          db, &result, nullptr);
    return result;
}

// Returns the first column of the first row as an integer, or 0 when there is no row.
int64_t TQTMDBStorage::querySingleValueInOpenedDatabase(const std::string& query, sqlite3* db,
                                                        int* result)
{
    const std::vector<TQTMStorageRow> rows =
        executeSelectionQueryInOpenedDatabase(query, db, result, nullptr);
    if (rows.empty() || rows[0].empty())
        return 0;
    return TQTMStorageInteger(rows[0][0]);
}
