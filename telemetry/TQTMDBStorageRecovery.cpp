#include "telemetry/TQTMDBStorageRecovery.h"

#include "telemetry/TQTMLogger.h"

#include <sqlite3.h>

namespace tqtm_detail {

TableRows readableRows(const std::filesystem::path& file, const TQTMStorageSchema& schema)
{
    TableRows tables;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    TQTMStorageDatabase db(raw);
    if (opened != SQLITE_OK)
        return tables;
    for (const auto& [table, columns] : schema) {
        // Rows come in rowid order; a damaged page ends the read, and what came before it stays.
        std::vector<TQTMStorageRow> rows = TQTMDBStorage::executeSelectionQueryInOpenedDatabase(
            "SELECT * FROM \"" + table + "\" ORDER BY rowid;", db.get(), nullptr, nullptr);
        const size_t width = columns.size();
        std::erase_if(rows, [width](const TQTMStorageRow& row) { return row.size() != width; });
        tables.emplace_back(table, std::move(rows));
    }
    return tables;
}

bool moveFileAside(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::rename(file, file.string() + ".damaged", error);
    if (error)
        return false;
    for (const char* companion : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(file.string() + companion, error);
    return true;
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
                    "INSERT INTO \"" + table + "\" VALUES (" + marks + ");", db, &values);
            restored += result == SQLITE_OK;
        }
    }
    TQTMDBStorage::executeNonSelectionQueryInOpenedDatabase(result == SQLITE_OK ? "COMMIT;"
                                                                                : "ROLLBACK;",
                                                            db);
    if (result == SQLITE_OK)
        TQTMLogInfo(kTQTMCoreLogTag,
                    "Kept " + std::to_string(restored) + " row(s) of the database moved aside.");
    return result;
}

} // namespace tqtm_detail
