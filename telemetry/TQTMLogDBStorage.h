#pragma once

#include "telemetry/TQTMAckedLogIds.h"
#include "telemetry/TQTMDBStorage.h"
#include "telemetry/TQTMEncrypter.h"
#include "telemetry/TQTMExclusiveFileLock.h"
#include "telemetry/TQTMStorage.h"

#include <map>
#include <set>
#include <utility>

// The persistent queue of the telemetry client: every accepted log is kept in "Logs.sqlite" with
// its channel group and priority until the ingestion has taken its batch. Loaded batches stay
// pending in memory (so no log goes into two batches at once) until they are deleted; after a
// restart every stored log is loadable again. Of several processes sharing the file, one at a
// time hands out batches; the others store their logs for it. A batch stays pending until its rows are really
// deleted, so a store that cannot delete never sends a log twice in one run. When the file reaches its size limit, the oldest
// logs of equal or lower priority make room for a new one. A common-schema log keeps one of its
// target tokens beside it, encrypted, with the token's target key in plain text.
//
// Not thread-safe: constructed and used on the channel group's serial queue.
class TQTMLogDBStorage final : public TQTMDBStorage, public TQTMStorage {
public:
    static constexpr uint64_t kSchemaVersion = 5;
    static constexpr const char* kFileName = "Logs.sqlite";

    // Now: the file is configured by the constructor. Later: by open(), which the owner runs on
    // its queue, so that a file that is slow to open (held by another program, a pipe in a
    // companion's place) never holds the thread that makes the store.
    enum class Opening { Now, Later };
    explicit TQTMLogDBStorage(Opening opening = Opening::Now);
    void open();
    // Logs still kept in memory go into the file when it is free now.
    ~TQTMLogDBStorage() override;

    bool saveLogWithGroupIdFlags(const std::shared_ptr<TQTMAbstractLog>& log,
                                 const std::string& groupId, uint32_t flags) override;
    uint64_t countLogs() override;
    bool hasLogArchivedAs(const std::vector<uint8_t>& archive) override;
    std::vector<std::shared_ptr<TQTMAbstractLog>>
    deleteLogsWithGroupId(const std::string& groupId) override;
    void deleteLogsWithBatchIdGroupId(const std::string& batchId,
                                      const std::string& groupId) override;
    bool loadLogsWithGroupIdLimitExcludedTargetKeysCompletionHandler(
        const std::string& groupId, size_t limit,
        const std::optional<std::vector<std::string>>& excludedTargetKeys,
        const TQTMLoadLogsCompletionHandler& completionHandler) override;
    bool anotherProcessSends() const override { return anotherProcessSends_; }
    void setMaxStorageSizeCompletionHandler(int64_t sizeInBytes,
                                            const std::function<void(bool)>& handler) override;
    bool moveKeptLogsIntoFile(std::chrono::milliseconds lockWait) override;
    void whenSavedLogsAreOnDisk(std::function<void()> action) override;

    // The placeholder list "(?,?,?)" for `count` values.
    static std::string buildKeyFormatWithCount(size_t count);

protected:
    void customizeDatabase(sqlite3* db) override;
    void migrateDatabaseFromVersion(sqlite3* db, uint64_t version) override;
    void fileIsUsedAgain() override;

private:
    struct StoredLog {
        int64_t id;
        std::shared_ptr<TQTMAbstractLog> log;
    };

    static TQTMStorageSchema logsSchema();
    static void createPriorityIndex(sqlite3* db);
    // Rows of "logs" matching the condition, oldest decoding first; rows that no longer decode
    // are deleted and left out. `rowsRead` (may be null) counts them all.
    std::vector<StoredLog> logsWithConditionAndValues(const std::string& condition,
                                                      const TQTMStorageBindableArray& values,
                                                      size_t* rowsRead = nullptr);
    std::vector<StoredLog> logsFromDBWithGroupId(const std::string& groupId);
    int deleteLogsFromDBWithColumnValuesColumnName(const std::vector<TQTMStorageValue>& values,
                                                   const std::string& columnName);
    static int deleteLogsFromDBWithColumnValuesColumnNameInOpenedDatabase(
        const std::vector<TQTMStorageValue>& values, const std::string& columnName, sqlite3* db);
    // The insertion with eviction, on the open connection.
    int insertLogEvictingInOpenedDatabase(const std::string& logText,
                                          const TQTMStorageBindableArray& values,
                                          const std::string& insertQuery, int64_t priority,
                                          sqlite3* db);

    // Whether the file system holding the file lacks room for a log of `bytes` (as opposed to
    // the store's own limit being reached).
    bool isDiskFullFor(size_t bytes) const;

    using BatchKey = std::pair<std::string, std::string>;
    // Deletes the rows of a pending batch; the batch stays pending unless that succeeds.
    bool deleteBatch(const BatchKey& key);
    // Deletes the batches whose deletion had to wait; those that still fail stay.
    void deleteUndeletedBatches();
    // Deletes the rows recorded as taken (by this run or an earlier one) when the file lets it.
    void deleteAckedRows();

    // Pending batches by group id and batch id (matched exactly): their row ids in order.
    std::map<BatchKey, std::vector<int64_t>> batches_;
    // Batches the service has taken whose rows could not be deleted (the file was locked or could
    // not be written): they stay pending, so they are not sent again, and their deletion is tried
    // again before the group's next batch is loaded.
    std::set<BatchKey> undeletedBatches_;
    // Rows of the file the collector has taken and the file could not delete: never loaded again,
    // in this run or a later one, and deleted once the file has room.
    TQTMAckedLogIds ackedIds_;
    size_t idColumnIndex_ = 0;
    size_t groupIdColumnIndex_ = 0;
    size_t logColumnIndex_ = 0;
    size_t targetTokenColumnIndex_ = 0;
    TQTMEncrypter targetTokenEncrypter_;
    // Of several processes sharing the file, batches are handed out only by the one holding
    // this lock: each would otherwise load the same logs and send them twice.
    TQTMExclusiveFileLock sendingLock_;
    bool toldOfAnotherSender_ = false;
    bool anotherProcessSends_ = false;
};
