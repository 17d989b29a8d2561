/*
 * Keeps telemetry logs in one SQLite table, each stored as the base64 text of its keyed archive
 * with its group id, its priority and, for common-schema logs, one encrypted target token with
 * that token's key. Saving runs through executeQueryUsingBlock with WhenHeld::KeepInMemory, and
 * insertLogEvictingInOpenedDatabase deletes rows of equal or lower priority when the store reaches
 * its limit. Loading hands out a batch only while sendingLock_ is held, leaves out ids already in
 * this group's batches_ or in ackedIds_, and records the new batch in batches_ until
 * deleteLogsWithBatchIdGroupId removes its rows. A batch whose rows cannot be deleted moves to
 * ackedIds_ or undeletedBatches_, and its deletion is tried again before the group's next load, in
 * moveKeptLogsIntoFile and when the file is used again.
 */
#include "telemetry/TQTMLogDBStorage.h"

#include "platform/system/Base64.h"
#include "platform/system/Uuid.h"
#include "telemetry/TQTMAbstractLog.h"
#include "telemetry/TQTMCommonSchemaLog.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMUtility.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <limits>
#include <set>

namespace {

// The table and column names used in every query; each is passed through quoted() before it goes
// into SQL text.
constexpr const char* kTable = "logs";
constexpr const char* kId = "id";
constexpr const char* kGroupId = "groupId";
constexpr const char* kLog = "log";
constexpr const char* kTargetToken = "targetToken";
constexpr const char* kTargetKey = "targetKey";
constexpr const char* kPriority = "priority";

// Wraps a name in double quotes, the SQL form of an identifier, so logs becomes "logs".
std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

// Adds the separator only while the text built so far is non-empty: {"a","b"} with ", " gives "a,
// b", and {"","b"} gives just "b".
std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// Text values are returned as they are and any other value goes through TQTMStorageInteger into
// decimal; in this file the result only feeds log messages.
std::string valueText(const TQTMStorageValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return std::to_string(TQTMStorageInteger(value));
}

} // namespace

// Column indexes come from logsSchema(), not from the open file, so they are set even with
// Opening::Later. Every key looked up here is declared in that schema.
TQTMLogDBStorage::TQTMLogDBStorage(Opening opening)
    : TQTMDBStorage(kFileName), ackedIds_(folder().ackedIdsFile()),
      sendingLock_(folder().sendingLockFile(), TQTMExclusiveFileLock::Creation::CreateFile)
{
    if (opening == Opening::Now)
        open();
    const auto indexes = columnsIndexes(logsSchema()).at(kTable);
    idColumnIndex_ = indexes.at(kId);
    groupIdColumnIndex_ = indexes.at(kGroupId);
    logColumnIndex_ = indexes.at(kLog);
    targetTokenColumnIndex_ = indexes.at(kTargetToken);
}

void TQTMLogDBStorage::open()
{
    initWithSchemaVersionFilename(logsSchema(), kSchemaVersion, kFileName);
    // Its room is taken while there is some, for a disk that fills later.
    ackedIds_.reserve();
}

// A zero wait means the destructor never blocks on the lock; moveKeptLogsIntoFile also retries the
// undeleted batches.
TQTMLogDBStorage::~TQTMLogDBStorage() { moveKeptLogsIntoFile(std::chrono::milliseconds(0)); }

// deleteUndeletedBatches runs even when the move failed; the result is true only when the move
// succeeded and no batch is left waiting.
bool TQTMLogDBStorage::moveKeptLogsIntoFile(std::chrono::milliseconds lockWait)
{
    const bool moved = moveKeptRowsIntoFile(lockWait);
    deleteUndeletedBatches();
    return moved && undeletedBatches_.empty();
}

void TQTMLogDBStorage::whenSavedLogsAreOnDisk(std::function<void()> action)
{
    whenKeptRowsAreOnDisk(std::move(action));
}

// A file that becomes usable again may now accept the deletions that had to wait.
void TQTMLogDBStorage::fileIsUsedAgain() { deleteUndeletedBatches(); }

// SQLite's AUTOINCREMENT keeps a deleted row's id from being given to a later row of the same
// file, so an id kept in ackedIds_ cannot match a newer log there. The target token, key and
// priority columns may be NULL.
TQTMStorageSchema TQTMLogDBStorage::logsSchema()
{
    return {{kTable,
             {{kId, {"INTEGER", "PRIMARY KEY", "AUTOINCREMENT"}},
              {kGroupId, {"TEXT", "NOT NULL"}},
              {kLog, {"TEXT", "NOT NULL"}},
              {kTargetToken, {"TEXT"}},
              {kTargetKey, {"TEXT"}},
              {kPriority, {"INTEGER"}}}}};
}

// Returns false for a null log, a failed archive, a token that fails to encrypt, or any database
// result other than SQLITE_OK, including kFullDisk and the too-large case.
bool TQTMLogDBStorage::saveLogWithGroupIdFlags(const std::shared_ptr<TQTMAbstractLog>& log,
                                               const std::string& groupId, uint32_t flags)
{
    if (!log)
        return false;
    // Only the low 8 bits of flags are kept as the priority: flags 0x0102 give priority 2.
    const int64_t priority = flags & 0xFF;
    const std::optional<TQTMData> archive = TQTMUtility::archiveKeyedData(log.get());
    if (!archive)
        return false;
    const std::string logText = sonvale::base64Encode(archive->data(), archive->size());

    std::vector<std::string> columns = {kGroupId, kLog};
    TQTMStorageBindableArray values;
    values.addString(groupId);
    values.addString(logText);
    // A common-schema log is sent to its target with the token kept beside it, never in clear.
    const std::optional<std::set<std::string>> tokens =
        dynamic_cast<const TQTMCommonSchemaLog*>(log.get()) ? log->transmissionTargetTokens()
                                                            : std::nullopt;
    if (tokens && !tokens->empty()) {
        // The set is ordered, so the token kept is the smallest of the set; the other tokens are
        // not stored.
        const std::string& token = *tokens->begin();
        const std::optional<std::string> encrypted = targetTokenEncrypter_.encryptString(token);
        if (!encrypted)
            return false; // a token that cannot be kept safely is not kept at all
        // The key is stored in plain text because the load's exclusion filter compares this column
        // directly.
        columns.insert(columns.end(), {kTargetToken, kTargetKey});
        values.addString(encrypted);
        values.addString(TQTMUtility::targetKeyFromTargetToken(token));
    }
    // Values are added in the same order as columns, so that each ? binds to its column.
    columns.push_back(kPriority);
    values.addNumber(priority);

    // Without a token this builds INSERT INTO "logs" ("groupId", "log", "priority") VALUES (?, ?,
    // ?); with a token, five columns and five marks.
    std::vector<std::string> quotedColumns;
    std::vector<std::string> marks;
    for (const std::string& column : columns) {
        quotedColumns.push_back(quoted(column));
        marks.push_back("?");
    }
    const std::string insertQuery = "INSERT INTO " + quoted(kTable) + " (" +
                                    joined(quotedColumns, ", ") + ") VALUES (" +
                                    joined(marks, ", ") + ")";
    return executeQueryUsingBlock(
               [&](sqlite3* db) {
                   return insertLogEvictingInOpenedDatabase(logText, values, insertQuery, priority,
                                                            db);
               },
               WhenHeld::KeepInMemory) == SQLITE_OK;
}

int TQTMLogDBStorage::insertLogEvictingInOpenedDatabase(const std::string& logText,
                                                        const TQTMStorageBindableArray& values,
                                                        const std::string& insertQuery,
                                                        int64_t priority, sqlite3* db)
{
    // The store's limit in bytes: for example, 1024 pages of 4096 bytes give 4,194,304. A log at
    // or above this size is refused before any row is touched, so no older log is evicted for it.
    const int64_t limitInBytes = getMaxPageCountInOpenedDatabase(db) * pageSize();
    if (static_cast<int64_t>(logText.size()) >= limitInBytes) {
        TQTMLogError(kTQTMCoreLogTag, "Log is too large (" + std::to_string(logText.size()) +
                                          " bytes) to store in database. Current maximum "
                                          "database size is " +
                                          std::to_string(limitInBytes) + " bytes.");
        return SQLITE_ERROR;
    }
    int result = executeNonSelectionQueryInOpenedDatabase(insertQuery, db, &values);
    // Older logs make room only when the store has reached its own limit: on a full disk they
    // would all go, and the new log still find no room.
    if (result == SQLITE_FULL && isDiskFullFor(logText.size())) {
        TQTMLogWarning(kTQTMCoreLogTag, "The disk holding the database is full.");
        return kFullDisk;
    }
    if (result == SQLITE_FULL) {
        TQTMStorageBindableArray priorityValue;
        priorityValue.addNumber(priority);
        // Candidates have a priority no higher than the new log's, lowest priority first and then
        // oldest id. For a new log of priority 2 and rows (id 5, p1), (id 3, p2), (id 9, p3), the
        // order is 5 then 3, and row 9 is never evicted.
        const std::vector<TQTMStorageRow> candidates = executeSelectionQueryInOpenedDatabase(
            "SELECT " + quoted(kId) + " FROM " + quoted(kTable) + " WHERE " + quoted(kPriority) +
                " <= ? ORDER BY " + quoted(kPriority) + " ASC, " + quoted(kId) + " ASC",
            db, nullptr, &priorityValue);
        long deleted = 0;
        // Deletes one candidate at a time and retries the insert after each. The loop stops at the
        // first result other than SQLITE_FULL, or at a failed deletion, whose code becomes the
        // result.
        for (const TQTMStorageRow& candidate : candidates) {
            if (candidate.empty())
                continue;
            const int removed = deleteLogsFromDBWithColumnValuesColumnNameInOpenedDatabase(
                {candidate[0]}, kId, db);
            if (removed != SQLITE_OK) {
                result = removed;
                break;
            }
            TQTMLogDebug(kTQTMCoreLogTag, "Deleted a log with id " + valueText(candidate[0]) +
                                              " to store a new log.");
            ++deleted;
            result = executeNonSelectionQueryInOpenedDatabase(insertQuery, db, &values);
            if (result != SQLITE_FULL)
                break;
        }
        if (deleted > 0)
            TQTMLogDebug(kTQTMCoreLogTag, "Log storage was over capacity, " +
                                              std::to_string(deleted) +
                                              " oldest log(s) with equal or lower priority "
                                              "deleted.");
    }
    // Still full here means every candidate was tried, or none existed.
    if (result == SQLITE_FULL)
        TQTMLogError(kTQTMCoreLogTag, "Storage is full and no logs with equal or lower priority "
                                      "exist; discarding the log.");
    else if (result == SQLITE_OK)
        TQTMLogVerbose(kTQTMCoreLogTag, "Log is stored with id: '" +
                                            std::to_string(sqlite3_last_insert_rowid(db)) + "'");
    return result;
}

bool TQTMLogDBStorage::isDiskFullFor(size_t bytes) const
{
    // The log's pages, those of the table and its index above it, each written to the
    // write-ahead log first and then to the file.
    const uintmax_t needed = (bytes + 4 * static_cast<uintmax_t>(pageSize())) * 2;
    struct statvfs disk {};
    // If statvfs fails the disk is not reported full, so the caller treats SQLITE_FULL as the
    // store's own limit and evicts.
    return ::statvfs(dbFileURL().parent_path().c_str(), &disk) == 0 &&
           static_cast<uintmax_t>(disk.f_bavail) * disk.f_frsize < needed;
}

// Every early return still calls the handler, with no logs and no batch id, and returns false.
// Otherwise the return value tells whether more rows of the group wait beyond this batch.
bool TQTMLogDBStorage::loadLogsWithGroupIdLimitExcludedTargetKeysCompletionHandler(
    const std::string& groupId, size_t limit,
    const std::optional<std::vector<std::string>>& excludedTargetKeys,
    const TQTMLoadLogsCompletionHandler& completionHandler)
{
    // Where no lock file can be made (a read-only folder), no other process could take it either.
    // A lock taken on what is no file of ours guards nothing: that is set aside for a new file.
    TQTMExclusiveFileLock::Outcome sending = sendingLock_.tryLock();
    // After the file is set aside the lock is tried exactly once more.
    if (sending == TQTMExclusiveFileLock::Outcome::Unavailable && folder().setAsideUnlessOurs(sendingLock_.file()))
        sending = sendingLock_.tryLock();
    anotherProcessSends_ = sending == TQTMExclusiveFileLock::Outcome::HeldElsewhere;
    if (anotherProcessSends_) {
        // std::exchange makes this message appear at most once per store.
        if (!std::exchange(toldOfAnotherSender_, true))
            TQTMLogInfo(kTQTMCoreLogTag, "Another process sends the logs of this store; this one "
                                         "stores its logs for it.");
        completionHandler({}, std::nullopt);
        return false;
    }
    // Retries only this group's waiting batches; each one is removed from the set only when its
    // rows were deleted.
    std::erase_if(undeletedBatches_,
                  [&](const BatchKey& key) { return key.first == groupId && deleteBatch(key); });
    deleteAckedRows();
    const std::vector<int64_t>& ackedIds = ackedIds_.ids();
    // A batch taken now might have to be remembered as well: it waits until there is room.
    if (!ackedIds.empty() && !ackedIds_.hasRoomFor(limit)) {
        completionHandler({}, std::nullopt);
        return false;
    }
    // A copy, because ids() refers to the record itself while this list also gets the ids of
    // pending batches.
    std::vector<int64_t> pendingIds = ackedIds;
    // Only this group's batches matter: rows of other groups are already left out by the groupId
    // condition.
    for (const auto& [key, ids] : batches_)
        if (key.first == groupId)
            pendingIds.insert(pendingIds.end(), ids.begin(), ids.end());

    TQTMStorageBindableArray values;
    std::string condition = quoted(kGroupId) + " = ?";
    values.addString(groupId);
    // An empty list adds no clause. With two keys and three pending ids the condition becomes
    // groupId = ? AND targetKey NOT IN (?,?) AND id NOT IN (?,?,?), then the ORDER BY and the
    // LIMIT.
    if (excludedTargetKeys && !excludedTargetKeys->empty()) {
        condition += " AND " + quoted(kTargetKey) + " NOT IN " +
                     buildKeyFormatWithCount(excludedTargetKeys->size());
        values.addStringsFromArray(*excludedTargetKeys);
    }
    if (!pendingIds.empty()) {
        condition += " AND " + quoted(kId) + " NOT IN " + buildKeyFormatWithCount(pendingIds.size());
        values.addNumbersFromArray(pendingIds);
    }
    // Highest priority first, and oldest first within a priority.
    condition += " ORDER BY " + quoted(kPriority) + " DESC, " + quoted(kId) + " ASC";
    // One more than asked tells whether more wait; SQLite's "no limit" is -1.
    const bool unlimited = limit >= static_cast<size_t>(std::numeric_limits<int64_t>::max());
    condition += " LIMIT " + (unlimited ? std::string("-1") : std::to_string(limit + 1));

    size_t rowsRead = 0;
    std::vector<StoredLog> rows = logsWithConditionAndValues(condition, values, &rowsRead);
    // Counted as read, not as decoded: a row that no longer decodes (and is deleted) must not
    // make the group look sent while more wait.
    const bool moreWait = !unlimited && rowsRead > limit;
    // rows can hold fewer entries than rowsRead, since rows that do not decode are dropped.
    if (rows.size() > limit)
        rows.resize(limit);

    std::optional<std::string> batchId;
    std::vector<std::shared_ptr<TQTMAbstractLog>> logs;
    // With no rows there is no batch id, and nothing becomes pending.
    if (!rows.empty()) {
        batchId = sonvale::Uuid::random().toString();
        std::vector<int64_t> ids;
        std::vector<std::string> idTexts;
        for (StoredLog& row : rows) {
            ids.push_back(row.id);
            idTexts.push_back(std::to_string(row.id));
            logs.push_back(std::move(row.log));
        }
        // The batch is recorded before the handler runs, so a deletion triggered from the handler
        // finds it.
        batches_[{groupId, *batchId}] = std::move(ids);
        TQTMLogVerbose(kTQTMCoreLogTag, "Load log(s) with id(s) '" + joined(idTexts, "','") +
                                            "' as batch Id:" + *batchId);
    }
    completionHandler(std::move(logs), batchId);
    return moreWait;
}

std::vector<TQTMLogDBStorage::StoredLog>
TQTMLogDBStorage::logsWithConditionAndValues(const std::string& condition,
                                             const TQTMStorageBindableArray& values,
                                             size_t* rowsRead)
{
    // SELECT * returns the columns in table order, which the column indexes taken from
    // logsSchema() must match.
    std::string query = "SELECT * FROM " + quoted(kTable);
    if (!condition.empty())
        query += " WHERE " + condition;
    std::vector<StoredLog> logs;
    const std::vector<TQTMStorageRow> rows = executeSelectionQuery(query, &values);
    if (rowsRead)
        *rowsRead = rows.size();
    for (const TQTMStorageRow& row : rows) {
        // A row too short to reach the token column is skipped, although rowsRead still counts it.
        if (row.size() <= targetTokenColumnIndex_)
            continue;
        const TQTMStorageValue& id = row[idColumnIndex_];
        const auto* text = std::get_if<std::string>(&row[logColumnIndex_]);
        std::shared_ptr<TQTMAbstractLog> log;
        if (text)
            log = TQTMUtility::unarchiveKeyedData<TQTMAbstractLog>(
                sonvale::base64DecodeSkippingUnknown(*text));
        // The deletion's result is ignored; if it fails, the row is read and reported again on the
        // next load.
        if (!log) {
            TQTMLogError(kTQTMCoreLogTag,
                         "Deserialization failed for log with Id " + valueText(id));
            deleteLogsFromDBWithColumnValuesColumnName({id}, kId);
            continue;
        }
        // A NULL token is not a string and is passed over silently. An empty token or one that
        // fails to decrypt is logged, and the log is still returned, only without that token.
        if (const auto* token = std::get_if<std::string>(&row[targetTokenColumnIndex_])) {
            if (token->empty()) {
                TQTMLogError(kTQTMCoreLogTag,
                             "Unexpected empty target token for log with Id " + valueText(id) + ".");
            } else if (const std::optional<std::string> plain =
                           targetTokenEncrypter_.decryptString(*token)) {
                log->addTransmissionTargetToken(*plain);
            } else {
                TQTMLogError(kTQTMCoreLogTag,
                             "Failed to decrypt the target token for log with Id " +
                                 valueText(id) + ".");
            }
        }
        logs.push_back({TQTMStorageInteger(id), std::move(log)});
    }
    return logs;
}

std::vector<TQTMLogDBStorage::StoredLog>
TQTMLogDBStorage::logsFromDBWithGroupId(const std::string& groupId)
{
    TQTMStorageBindableArray values;
    values.addString(groupId);
    return logsWithConditionAndValues(quoted(kGroupId) + " = ?", values);
}

void TQTMLogDBStorage::deleteLogsWithBatchIdGroupId(const std::string& batchId,
                                                    const std::string& groupId)
{
    // The key is ordered as group id, then batch id. An unknown key, such as a batch already
    // deleted, does nothing.
    const BatchKey key{groupId, batchId};
    if (!batches_.contains(key) || deleteBatch(key))
        return;
    // The file itself could not delete (a full disk): the runs after this one must know too.
    if (usesTheFile() && ackedIds_.record(batches_.at(key)))
        batches_.erase(key);
    else
        undeletedBatches_.insert(key);
}

// Requires key to be present in batches_. A batch with no ids is simply dropped and counts as
// deleted.
bool TQTMLogDBStorage::deleteBatch(const BatchKey& key)
{
    const auto batch = batches_.find(key);
    // Rows of a file another program holds for now stay pending until it can be written.
    if (holdsRowsOfTheFile(batch->second))
        return false;
    if (!batch->second.empty()) {
        std::vector<TQTMStorageValue> ids(batch->second.begin(), batch->second.end());
        if (deleteLogsFromDBWithColumnValuesColumnName(ids, kId) != SQLITE_OK)
            return false;
    }
    batches_.erase(batch);
    return true;
}

void TQTMLogDBStorage::deleteUndeletedBatches()
{
    std::erase_if(undeletedBatches_, [&](const BatchKey& key) { return deleteBatch(key); });
    deleteAckedRows();
}

// All recorded ids are deleted in one statement, and the record is forgotten only when that
// statement returns SQLITE_OK; otherwise it is kept for the next attempt.
void TQTMLogDBStorage::deleteAckedRows()
{
    // Only the process that sends touches the record.
    if (!sendingLock_.isHeld() || !usesTheFile())
        return;
    const std::vector<int64_t>& ids = ackedIds_.ids();
    if (!ids.empty() &&
        deleteLogsFromDBWithColumnValuesColumnName({ids.begin(), ids.end()}, kId) == SQLITE_OK)
        ackedIds_.forget();
}

// Logs are read first, which also drops rows that fail to decode, and then every row of the group
// is deleted, pending or not. The deletion's result is ignored. Forgetting the group's batches
// makes a later deleteLogsWithBatchIdGroupId for them do nothing.
std::vector<std::shared_ptr<TQTMAbstractLog>>
TQTMLogDBStorage::deleteLogsWithGroupId(const std::string& groupId)
{
    std::vector<std::shared_ptr<TQTMAbstractLog>> logs;
    for (StoredLog& stored : logsFromDBWithGroupId(groupId))
        logs.push_back(std::move(stored.log));
    deleteLogsFromDBWithColumnValuesColumnName({groupId}, kGroupId);
    std::erase_if(batches_, [&](const auto& entry) { return entry.first.first == groupId; });
    std::erase_if(undeletedBatches_, [&](const BatchKey& key) { return key.first == groupId; });
    return logs;
}

uint64_t TQTMLogDBStorage::countLogs()
{
    // Counts every row, pending batches included.
    return countEntriesForTableConditionWithValues(kTable, "", nullptr);
}

bool TQTMLogDBStorage::hasLogArchivedAs(const std::vector<uint8_t>& archive)
{
    TQTMStorageBindableArray values;
    // Encoded the same way as in saveLogWithGroupIdFlags, so only a byte-for-byte identical
    // archive matches.
    values.addString(sonvale::base64Encode(archive.data(), archive.size()));
    return countEntriesForTableConditionWithValues(kTable, quoted(kLog) + " = ?", &values) > 0;
}

void TQTMLogDBStorage::setMaxStorageSizeCompletionHandler(int64_t sizeInBytes,
                                                          const std::function<void(bool)>& handler)
{
    TQTMDBStorage::setMaxStorageSizeCompletionHandler(sizeInBytes, handler);
}

std::string TQTMLogDBStorage::buildKeyFormatWithCount(size_t count)
{
    std::string list = "(";
    for (size_t i = 0; i < count; ++i)
        list += i == 0 ? "?" : ",?";
    return list + ")";
}

int TQTMLogDBStorage::deleteLogsFromDBWithColumnValuesColumnName(
    const std::vector<TQTMStorageValue>& values, const std::string& columnName)
{
    return executeQueryUsingBlock([&](sqlite3* db) {
        return deleteLogsFromDBWithColumnValuesColumnNameInOpenedDatabase(values, columnName, db);
    });
}

int TQTMLogDBStorage::deleteLogsFromDBWithColumnValuesColumnNameInOpenedDatabase(
    const std::vector<TQTMStorageValue>& values, const std::string& columnName, sqlite3* db)
{
    // Text values bind as strings and all others as integers, so ids and group ids both fit; two
    // ids build DELETE FROM "logs" WHERE "id" IN (?,?).
    TQTMStorageBindableArray bound;
    std::vector<std::string> texts;
    for (const TQTMStorageValue& value : values) {
        if (const auto* text = std::get_if<std::string>(&value))
            bound.addString(*text);
        else
            bound.addNumber(TQTMStorageInteger(value));
        texts.push_back(valueText(value));
    }
    const int result = executeNonSelectionQueryInOpenedDatabase(
        "DELETE FROM " + quoted(kTable) + " WHERE " + quoted(columnName) + " IN " +
            buildKeyFormatWithCount(values.size()),
        db, &bound);
    const std::string logs = "log(s) by " + columnName + " with value(s) '" + joined(texts, "','") + "'";
    // A file held by another program is reported as a warning rather than an error, since those
    // deletions are tried again later.
    if (result == SQLITE_OK)
        TQTMLogVerbose(kTQTMCoreLogTag, "Deletion of " + logs + " succeeded.");
    else if (isHeldByAnotherProgram(result))
        TQTMLogWarning(kTQTMCoreLogTag,
                       "The database file is held by another program; " + logs + " are not deleted for now.");
    else
        TQTMLogError(kTQTMCoreLogTag, "Deletion of " + logs + " failed.");
    return result;
}

void TQTMLogDBStorage::createPriorityIndex(sqlite3* db)
{
    // Builds the index ix_logs_priority on the priority column that eviction and loading sort by;
    // the statement's result is ignored.
    executeNonSelectionQueryInOpenedDatabase("CREATE INDEX \"ix_" + std::string(kTable) + "_" +
                                                 kPriority + "\" ON " + quoted(kTable) + " (" +
                                                 quoted(kPriority) + ")",
                                             db);
}

void TQTMLogDBStorage::customizeDatabase(sqlite3* db)
{
    createPriorityIndex(db);
    // The rows recorded as taken were another file's: this one may give their ids to new logs.
    if (usesTheFile())
        ackedIds_.forget();
}

void TQTMLogDBStorage::migrateDatabaseFromVersion(sqlite3* db, uint64_t)
{
    // Logs of an older layout cannot be read: they are dropped with their table.
    executeNonSelectionQueryInOpenedDatabase("DROP TABLE IF EXISTS " + quoted(kTable) + ";", db);
    createTablesWithSchemaInOpenedDatabase(logsSchema(), db);
    createPriorityIndex(db);
}
