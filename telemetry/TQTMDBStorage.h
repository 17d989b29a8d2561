#pragma once

#include "telemetry/TQTMExclusiveFileLock.h"
#include "telemetry/TQTMStorageBindableArray.h"
#include "telemetry/TQTMStoreFolder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class TQTMWaitingRows;

// A value read back from a row: nothing (NULL, or a type the stores never write), a 64-bit integer
// or a text.
using TQTMStorageValue = std::variant<std::monostate, int64_t, std::string>;
using TQTMStorageRow = std::vector<TQTMStorageValue>;
// Columns of one table in their order: name and constraint words ("INTEGER", "NOT NULL", ...).
using TQTMStorageColumnsSchema = std::vector<std::pair<std::string, std::vector<std::string>>>;
// Tables in the order they are created.
using TQTMStorageSchema = std::vector<std::pair<std::string, TQTMStorageColumnsSchema>>;
// Per table: column name to its position in the rows read back.
using TQTMStorageColumnIndexes = std::map<std::string, std::map<std::string, size_t>>;

// Closes a connection when it goes out of scope.
struct TQTMStorageDatabaseCloser {
    void operator()(sqlite3* db) const;
};
using TQTMStorageDatabase = std::unique_ptr<sqlite3, TQTMStorageDatabaseCloser>;

// The base of the client's SQLite stores: one database file in the telemetry folder, created with
// the tables of a schema, a schema version in the file header, full auto-vacuum, a write-ahead
// log, and a maximum file size enforced by SQLite's page-count limit. One connection is kept for
// the life of the store (every operation sets the limit on it), so that a commit costs one sync.
//
// The store heals itself: a file whose pages fail the check at construction, or are found damaged
// later, and a file this process may not write, are set aside and made anew with the rows that
// can still be read. The files beside it are TQTMStoreFolder's, which sets aside what stands at
// their names and is none of ours before anything opens it.
//
// A lock held by another connection is waited for a few seconds; held longer, the store keeps its
// new rows in a file of its own beside it ("<file>.kept-<uuid>", locked while the process runs),
// or in memory where no file can be made or the disk is full (and the file cannot be written
// either), and moves them into the file once it can be used: at its next operation, at a retry its owner schedules on the store's queue, or
// when the owner flushes it before the process ends. A kept file whose process was killed is
// moved into the file by the next store that opens it. Rows of the file itself are only ever
// read, changed or deleted in the file: a deletion that fails is tried again later, never done
// where the new rows wait. Rows kept in memory are written as well, while it has room, to
// "<file>.waiting" (TQTMWaitingRows), whose room is taken at the start: at the end of the process
// they outlast it there, a kill included, and the next store that uses the file takes them in.
//
// Not thread-safe: the owner runs every operation, construction included, on one serial queue off
// the main thread (converting a file of another vacuum mode runs VACUUM there). Failures are SQLite
// result codes and log lines; nothing throws.
class TQTMDBStorage {
public:
    static constexpr int64_t kDefaultMaxSizeInBytes = 10 * 1024 * 1024;
    // SQLITE_FULL as a block reports a full disk, told apart from the store's own size limit
    // (plain SQLITE_FULL): an extended code of the store's own.
    static constexpr int kFullDisk = 13 | (0x40 << 8);
    // Whether a result says another connection holds the file's lock: no damage, the file is only
    // in use for now.
    static bool isHeldByAnotherProgram(int result);
    // Whether a result says the file's pages are damaged, or it is no database.
    static bool isDamagedFile(int result);

    // Configures the file at once; a file that is no database, or is corrupt, is replaced (above).
    // The store stays usable as an object when configuration fails: its operations fail.
    TQTMDBStorage(std::optional<TQTMStorageSchema> schema, uint64_t version,
                  const std::string& filename);
    virtual ~TQTMDBStorage();
    TQTMDBStorage(const TQTMDBStorage&) = delete;
    TQTMDBStorage& operator=(const TQTMDBStorage&) = delete;

    const std::filesystem::path& dbFileURL() const { return dbFileURL_; }
    const TQTMStoreFolder& folder() const { return folder_; }
    int64_t maxSizeInBytes() const { return maxSizeInBytes_; }
    int64_t pageSize() const { return pageSize_; }
    const std::optional<TQTMStorageSchema>& schema() const { return schema_; }

    int configureDatabaseWithSchemaVersionFilename(const std::optional<TQTMStorageSchema>& schema,
                                                   uint64_t version, const std::string& filename);
    // What an operation does when another program holds the file past the wait: fail (rows of
    // the file can be read, changed or deleted in the file only), or, for new rows, go on in
    // memory until the file is free.
    enum class WhenHeld { Fail, KeepInMemory };
    // Runs the block on an open connection with the size limit set; the block's result, or the
    // code of the failure that kept it from running.
    int executeQueryUsingBlock(const std::function<int(sqlite3*)>& block,
                               WhenHeld whenHeld = WhenHeld::Fail);
    int executeNonSelectionQuery(const std::string& query,
                                 const TQTMStorageBindableArray* values = nullptr);
    // The rows read; none when the file could not be opened.
    std::vector<TQTMStorageRow> executeSelectionQuery(const std::string& query,
                                                      const TQTMStorageBindableArray* values);
    uint64_t countEntriesForTableConditionWithValues(const std::string& table,
                                                     const std::string& condition,
                                                     const TQTMStorageBindableArray* values);
    bool createTableColumnsSchema(const std::string& table, const TQTMStorageColumnsSchema& columns);
    bool dropTable(const std::string& table);
    void dropDatabase();
    // Changes the limit for every later operation, to whole pages; refused when the file is
    // already larger. The handler (may be empty) runs before the call returns.
    void setMaxStorageSizeCompletionHandler(int64_t sizeInBytes,
                                            const std::function<void(bool)>& completionHandler);

    // Asks for retryHeldFile() to run on the store's queue after `delay`.
    using FileRetryScheduler = std::function<void(std::chrono::milliseconds delay)>;
    // While the file is held, it is tried again on this schedule: soon at first, then less often
    // the longer it stays held, so that the logs kept in memory join it soon after it is free.
    // Starts at once when the store waits for its file already.
    void setFileRetryScheduler(FileRetryScheduler scheduler);
    void retryHeldFile();
    // Moves the rows kept in memory into the file, waiting at most `lockWait` for another
    // program's lock; true when no row is left outside the file.
    bool moveKeptRowsIntoFile(std::chrono::milliseconds lockWait);
    // Runs the action at once when every row outlasts the process (in the file, a keeping file or
    // the waiting rows' file), else once the rows kept in memory only are in the file.
    void whenKeptRowsAreOnDisk(std::function<void()> action);

    // Operations on a connection that is already open.
    static TQTMStorageDatabase openDatabaseAtFileURLWithResult(const std::filesystem::path& url,
                                                               int* result);
    static int createTablesWithSchemaInOpenedDatabase(const TQTMStorageSchema& schema, sqlite3* db);
    static std::string columnsQueryFromColumnsSchema(const TQTMStorageColumnsSchema& columns);
    static TQTMStorageColumnIndexes columnsIndexes(const TQTMStorageSchema& schema);
    static bool passesQuickCheckInOpenedDatabase(sqlite3* db);
    // SQLITE_OK for sound pages, SQLITE_CORRUPT for damaged ones, the lock's code when another
    // connection kept the check from running.
    static int quickCheckInOpenedDatabase(sqlite3* db);
    static bool tableExistsInOpenedDatabase(const std::string& table, sqlite3* db,
                                            int* result = nullptr);
    static uint64_t versionInOpenedDatabaseResult(sqlite3* db, int* result);
    static void setVersionInOpenedDatabase(uint64_t version, sqlite3* db);
    static void enableAutoVacuumInOpenedDatabase(sqlite3* db);
    static int executeNonSelectionQueryInOpenedDatabase(const std::string& query, sqlite3* db,
                                                        const TQTMStorageBindableArray* values =
                                                            nullptr);
    static int executeQueryInOpenedDatabaseWithValuesUsingBlock(
        const std::string& query, sqlite3* db, const TQTMStorageBindableArray* values,
        const std::function<int(sqlite3_stmt*)>& block);
    static std::vector<TQTMStorageRow>
    executeSelectionQueryInOpenedDatabase(const std::string& query, sqlite3* db, int* result,
                                          const TQTMStorageBindableArray* values);
    static TQTMStorageValue columnValueFromStatementAtIndex(sqlite3_stmt* statement, int index);
    static int64_t getPageSizeInOpenedDatabase(sqlite3* db);
    static int64_t getPageCountInOpenedDatabase(sqlite3* db);
    static int64_t getMaxPageCountInOpenedDatabase(sqlite3* db);
    static int setMaxPageCountInOpenedDatabase(int64_t pageCount, sqlite3* db);

protected:
    // For subclasses, which configure from their own constructor so that their hooks are called.
    explicit TQTMDBStorage(const std::string& filename);
    void initWithSchemaVersionFilename(std::optional<TQTMStorageSchema> schema, uint64_t version,
                                       const std::string& filename);

    // Called once when the file was created, on the open connection.
    virtual void customizeDatabase(sqlite3* db);
    // Called when the file's version is lower than the one asked for.
    virtual void migrateDatabaseFromVersion(sqlite3* db, uint64_t version);

    // Called by the scheduled retry that finds the file used again after a wait (the rows kept
    // meanwhile moved into it), outside any other operation.
    virtual void fileIsUsedAgain() {}

    // Whether some of these row ids are the file's while the store waits in memory for it: what
    // is done to them now would not reach the file.
    bool holdsRowsOfTheFile(const std::vector<int64_t>& ids) const;
    // Whether the connection is to the file itself (not to memory or a keeping file).
    bool usesTheFile() const { return home_ == LogHome::TheFile; }

private:
    static TQTMStorageDatabase openDatabaseAtURIWithResult(const std::string& uri, int* result,
                                                           int busyTimeoutMs);
    // The kept connection, opened again when configuration left none.
    sqlite3* connectionWithResult(int* result);
    // Moves the file aside for a new one holding its readable rows; the new configuration's code.
    int replaceFile(int cause);
    // The file cannot be used for now (another program holds it, or it cannot be opened): the
    // store lives in memory and tries the file again at later operations.
    int waitForFile(int cause);
    int runInMemory();
    // Makes the file, beside the database, in which this process keeps its rows while another
    // program holds the database; false when none can be made (the rows then wait in memory).
    bool startKeepingFile();
    void removeKeepingFile();
    // Moves the rows of files that processes no longer running kept (killed while the database
    // was held) into the database, and deletes those files.
    void adoptKeptFiles();
    // Opens the waiting rows' file and moves what an earlier process left there into the file
    // when it is used.
    void openWaitingRows();
    // Records a change the memory connection makes to a row, for keepChangedRows().
    static void noteChangedRow(void* store, int operation, const char* database, const char* table,
                               long long rowid);
    // Writes the rows an operation changed in memory to the waiting rows' file, or takes them out.
    void keepChangedRows();
    // Configures the file again, waiting at most `lockWait` for another program's lock, and moves
    // the rows kept in memory into it; false when it is still not usable (the store goes on in
    // memory).
    bool retryFile(std::chrono::milliseconds lockWait);
    void scheduleFileRetry();
    int runBlock(const std::function<int(sqlite3*)>& block);
    // The first column of the first row; 0 when there is none.
    static int64_t querySingleValueInOpenedDatabase(const std::string& query, sqlite3* db,
                                                    int* result = nullptr);

    std::filesystem::path dbFileURL_;
    int64_t maxSizeInBytes_ = kDefaultMaxSizeInBytes;
    int64_t pageSize_ = 0;
    std::optional<TQTMStorageSchema> schema_;
    uint64_t version_ = 0;
    std::string filename_;
    TQTMStoreFolder folder_;
    // Where the rows made now are kept; anywhere but in the file, the file is tried again.
    enum class LogHome {
        TheFile,
        KeptFile,    // a file of this process beside it, while another program holds the file
        WaitingFile, // memory, each row written as well to the waiting rows' file
        MemoryOnly,  // memory, and some rows in no file (the waiting rows' file had no room)
    };
    LogHome home_ = LogHome::TheFile;
    // The kept file's lock, while home_ is KeptFile: no other process takes its rows.
    std::optional<TQTMExclusiveFileLock> keepingFileLock_;
    int64_t memoryIdBase_ = 0; // ids above it were given in memory
    int busyTimeoutMs_ = 5000;
    FileRetryScheduler fileRetryScheduler_;
    bool fileRetryScheduled_ = false;
    // Where rows kept in memory are written as well; not open when another process uses it or no
    // room could be taken for it.
    std::unique_ptr<TQTMWaitingRows> waitingRows_;
    std::set<std::pair<std::string, int64_t>> changedRows_; // by table and row id
    // What waits for the rows kept in memory only to reach the file.
    std::vector<std::function<void()>> waitingForRowsOnDisk_;
    std::chrono::milliseconds fileRetryDelay_{0};
    TQTMStorageDatabase connection_;
};

// A row value as an integer (0 for anything else).
int64_t TQTMStorageInteger(const TQTMStorageValue& value);
