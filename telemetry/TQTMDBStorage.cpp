#include "telemetry/TQTMDBStorage.h"

#include "platform/system/PercentEncoding.h"
#include "telemetry/TQTMDBStorageRecovery.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMUtility.h"
#include "telemetry/TQTMWaitingRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

// A link in the file's place is moved aside before the open; one that comes later is refused.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW;
// How long a statement waits while another connection (another instance, a backup tool) holds
// the file's lock, before it fails.
constexpr int kBusyTimeoutMs = 5000;
// A held file is tried again after a second, then after twice as long each time, up to this:
// a try costs one failed lock, and logs kept in memory wait at most this long once it is free.
constexpr std::chrono::milliseconds kFirstFileRetryDelay{1000};
constexpr std::chrono::milliseconds kLongestFileRetryDelay{10000};

// File names are handed to SQLite as "file:" URIs, so that a name with "?" or "#" stays a name.
std::string fileURI(const std::filesystem::path& path)
{
    return "file://" + sonvale::percentEncodePath(std::filesystem::absolute(path).string());
}

// Made once, before the first connection of the process: the result is logged by the first store.
int globalConfigurationResult()
{
    static const int result = sqlite3_config(SQLITE_CONFIG_URI, 1);
    return result;
}

// Files the store replaces by a new one: damaged ones, and ones this process may not write.
bool needsNewFile(int result)
{
    return TQTMDBStorage::isDamagedFile(result) || result == SQLITE_READONLY;
}

// Whether this connection can take the file's write lock now (or within its busy timeout); the
// code that kept it from it. Quiet: the callers say what a refusal means.
int takesWriteLock(sqlite3* db)
{
    const int result = sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK)
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    return result;
}

} // namespace

void TQTMStorageDatabaseCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

bool TQTMDBStorage::isDamagedFile(int result)
{
    return result == SQLITE_CORRUPT || result == SQLITE_NOTADB;
}

bool TQTMDBStorage::isHeldByAnotherProgram(int result)
{
    return (result & 0xff) == SQLITE_BUSY || (result & 0xff) == SQLITE_LOCKED;
}

int64_t TQTMStorageInteger(const TQTMStorageValue& value)
{
    const int64_t* number = std::get_if<int64_t>(&value);
    return number ? *number : 0;
}

TQTMDBStorage::TQTMDBStorage(std::optional<TQTMStorageSchema> schema, uint64_t version,
                             const std::string& filename)
    : TQTMDBStorage(filename)
{
    initWithSchemaVersionFilename(std::move(schema), version, filename);
}

TQTMDBStorage::TQTMDBStorage(const std::string& filename)
    : filename_(filename), folder_(TQTMUtility::telemetryDirectoryURL() / filename)
{
}

TQTMDBStorage::~TQTMDBStorage() = default;

void TQTMDBStorage::initWithSchemaVersionFilename(std::optional<TQTMStorageSchema> schema,
                                                  uint64_t version, const std::string& filename)
{
    schema_ = std::move(schema);
    version_ = version;
    filename_ = filename;
    static std::once_flag logged;
    std::call_once(logged, [] {
        const int result = globalConfigurationResult();
        if (result == SQLITE_OK)
            TQTMLogDebug(kTQTMCoreLogTag, "SQLite global configuration successfully updated.");
        else
            TQTMLogError(kTQTMCoreLogTag,
                         std::string("Failed to update SQLite global configuration. Error: ") +
                             sqlite3_errstr(result) + ".");
    });
    folder_.setAsideWhatIsNotOurs();
    int result = configureDatabaseWithSchemaVersionFilename(schema_, version, filename);
    if (needsNewFile(result))
        result = replaceFile(result);
    if (result != SQLITE_OK)
        result = waitForFile(result);
    if (result != SQLITE_OK)
        TQTMLogError(kTQTMCoreLogTag, "Failed to initialize database.");
    else if (usesTheFile())
        adoptKeptFiles();
    openWaitingRows();
}

int TQTMDBStorage::waitForFile(int cause)
{
    // Held by another program, the folder still takes a file of this process's own, and rows
    // kept there outlast a kill; a disk that is full or a file that cannot be opened leaves
    // memory only.
    const bool keepsOnDisk = isHeldByAnotherProgram(cause) && startKeepingFile();
    TQTMLogWarning(kTQTMCoreLogTag,
                   std::string("The database file ") +
                       (isHeldByAnotherProgram(cause) ? "is held by another program"
                        : cause == kFullDisk          ? std::string("is on a full disk")
                                                      : "cannot be used (result " + std::to_string(cause) + ")") +
                       "; logs are kept " +
                       (keepsOnDisk ? "in " + keepingFileLock_->file().string() : std::string("in memory")) +
                       " and the file is tried again.");
    return runInMemory();
}

bool TQTMDBStorage::startKeepingFile()
{
    const std::filesystem::path file = folder_.newKeptFile();
    keepingFileLock_.emplace(file, TQTMExclusiveFileLock::Creation::CreateFile);
    if (keepingFileLock_->tryLock() == TQTMExclusiveFileLock::Outcome::Held)
        return true;
    keepingFileLock_.reset();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return false;
}

void TQTMDBStorage::removeKeepingFile()
{
    if (!keepingFileLock_)
        return;
    TQTMStoreFolder::removeWithCompanions(keepingFileLock_->file());
    keepingFileLock_.reset();
}

void TQTMDBStorage::adoptKeptFiles()
{
    if (!schema_)
        return;
    for (const std::filesystem::path& file : folder_.keptFiles(keepingFileLock_ ? keepingFileLock_->file() : "")) {
        // A file whose process still runs is its; one not yet written to has nothing to give.
        TQTMExclusiveFileLock owner(file, TQTMExclusiveFileLock::Creation::ExistingFileOnly);
        if (owner.tryLock() != TQTMExclusiveFileLock::Outcome::Held || owner.lockedFileSize() == 0)
            continue;
        // Opened for writing, so that a transaction the kill cut short is rolled back first.
        int opened = SQLITE_OK;
        const TQTMStorageDatabase kept = openDatabaseAtURIWithResult(fileURI(file), &opened, 0);
        if (!kept)
            continue;
        int counted = SQLITE_OK;
        for (const auto& [table, columns] : *schema_)
            if (counted == SQLITE_OK)
                querySingleValueInOpenedDatabase("SELECT COUNT(*) FROM \"" + table + "\";", kept.get(), &counted);
        // Read again at every launch, a file that is no database would never be emptied.
        if (isDamagedFile(counted)) {
            folder_.setAsideUndecodable(file);
            continue;
        }
        const tqtm_detail::TableRows rows = tqtm_detail::readableRowsInOpenedDatabase(kept.get(), *schema_);
        if (counted != SQLITE_OK || tqtm_detail::restoreRows(rows, connection_.get()) != SQLITE_OK)
            continue;
        TQTMLogInfo(kTQTMCoreLogTag, std::to_string(tqtm_detail::rowCount(rows)) +
                                         " row(s) kept by an earlier process in " + file.string() +
                                         " are moved into the database.");
        TQTMStoreFolder::removeWithCompanions(file);
    }
}

void TQTMDBStorage::openWaitingRows()
{
    if (!schema_)
        return;
    waitingRows_ = std::make_unique<TQTMWaitingRows>(folder_.waitingRowsFile(), TQTMWaitingRows::kDefaultBytes);
    if (!waitingRows_->open() || !usesTheFile() || !connection_)
        return;
    const tqtm_detail::TableRows rows = waitingRows_->rows();
    if (tqtm_detail::rowCount(rows) == 0 || tqtm_detail::restoreRows(rows, connection_.get()) != SQLITE_OK)
        return;
    TQTMLogInfo(kTQTMCoreLogTag, std::to_string(tqtm_detail::rowCount(rows)) +
                                     " row(s) an earlier process kept in memory are moved into the database.");
    waitingRows_->forgetAll();
}

void TQTMDBStorage::noteChangedRow(void* store, int, const char*, const char* table, long long rowid)
{
    static_cast<TQTMDBStorage*>(store)->changedRows_.emplace(table, rowid);
}

void TQTMDBStorage::keepChangedRows()
{
    const auto changed = std::exchange(changedRows_, {});
    if (home_ != LogHome::WaitingFile && home_ != LogHome::MemoryOnly)
        return;
    for (const auto& [table, rowid] : changed) {
        TQTMStorageBindableArray id;
        id.addNumber(rowid);
        const std::vector<TQTMStorageRow> rows = executeSelectionQueryInOpenedDatabase(
            "SELECT * FROM \"" + table + "\" WHERE rowid = ?;", connection_.get(), nullptr, &id);
        if (rows.empty() && waitingRows_)
            waitingRows_->forget(table, rowid);
        else if (!rows.empty() && !(waitingRows_ && waitingRows_->keep(table, rowid, rows.front())))
            home_ = LogHome::MemoryOnly;
    }
}

int TQTMDBStorage::runInMemory()
{
    home_ = keepingFileLock_ ? LogHome::KeptFile : LogHome::WaitingFile;
    int result = configureDatabaseWithSchemaVersionFilename(schema_, version_, filename_);
    if (result != SQLITE_OK && home_ == LogHome::KeptFile) {
        removeKeepingFile();
        home_ = LogHome::WaitingFile;
        result = configureDatabaseWithSchemaVersionFilename(schema_, version_, filename_);
    }
    if (result != SQLITE_OK)
        return result;
    if (home_ == LogHome::WaitingFile)
        sqlite3_update_hook(connection_.get(), &TQTMDBStorage::noteChangedRow, this);
    fileRetryDelay_ = kFirstFileRetryDelay;
    scheduleFileRetry();
    // Rows made meanwhile join the file's later: their ids start far above any the file gives
    // (milliseconds since 1970, times 1024), so neither side's ids collide with the other's, nor
    // with those of an earlier run that waited too.
    memoryIdBase_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count() *
                    1024;
    if (schema_ && tableExistsInOpenedDatabase("sqlite_sequence", connection_.get()))
        for (const auto& [table, columns] : *schema_) {
            TQTMStorageBindableArray values;
            values.addString(table);
            values.addNumber(memoryIdBase_);
            executeNonSelectionQueryInOpenedDatabase(
                "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?);", connection_.get(),
                &values);
        }
    return SQLITE_OK;
}

void TQTMDBStorage::setFileRetryScheduler(FileRetryScheduler scheduler)
{
    fileRetryScheduler_ = std::move(scheduler);
    scheduleFileRetry();
}

void TQTMDBStorage::scheduleFileRetry()
{
    if (!fileRetryScheduler_ || usesTheFile() || fileRetryScheduled_)
        return;
    fileRetryScheduled_ = true;
    fileRetryScheduler_(fileRetryDelay_);
    fileRetryDelay_ = std::min(fileRetryDelay_ * 2, kLongestFileRetryDelay);
}

void TQTMDBStorage::retryHeldFile()
{
    fileRetryScheduled_ = false;
    if (!usesTheFile() && !retryFile(std::chrono::milliseconds(0))) {
        scheduleFileRetry();
        return;
    }
    // Also when an operation found the file free before this retry came.
    fileIsUsedAgain();
}

bool TQTMDBStorage::moveKeptRowsIntoFile(std::chrono::milliseconds lockWait)
{
    return usesTheFile() || retryFile(lockWait);
}

void TQTMDBStorage::whenKeptRowsAreOnDisk(std::function<void()> action)
{
    if (home_ == LogHome::MemoryOnly)
        waitingForRowsOnDisk_.push_back(std::move(action));
    else
        action();
}

bool TQTMDBStorage::retryFile(std::chrono::milliseconds lockWait)
{
    folder_.setAsideWhatIsNotOurs();
    {
        // Still held, or still not to be written: nothing more to try, and nothing to say.
        sqlite3* raw = nullptr;
        const int opened = sqlite3_open_v2(fileURI(dbFileURL_).c_str(), &raw, kOpenFlags, nullptr);
        const TQTMStorageDatabase probe(raw);
        if (opened == SQLITE_OK)
            sqlite3_busy_timeout(probe.get(), static_cast<int>(lockWait.count()));
        if (opened != SQLITE_OK || takesWriteLock(probe.get()) != SQLITE_OK)
            return false;
    }
    TQTMStorageDatabase memory = std::move(connection_);
    const int64_t pageSize = pageSize_;
    const int64_t maxSize = maxSizeInBytes_;
    const LogHome home = std::exchange(home_, LogHome::TheFile);
    busyTimeoutMs_ = 0;
    int result = configureDatabaseWithSchemaVersionFilename(schema_, version_, filename_);
    busyTimeoutMs_ = kBusyTimeoutMs;
    tqtm_detail::TableRows kept =
        schema_ ? tqtm_detail::readableRowsInOpenedDatabase(memory.get(), *schema_)
                : tqtm_detail::TableRows{};
    const size_t keptCount = tqtm_detail::rowCount(kept);
    // With those an earlier process left in the waiting rows' file, in one transaction: rows that
    // moved while the file still held them as waiting would be moved again by the next launch,
    // after they were sent.
    if (waitingRows_)
        for (auto& table : waitingRows_->rows())
            kept.push_back(std::move(table));
    if (result == SQLITE_OK)
        result = tqtm_detail::restoreRows(kept, connection_.get());
    if (result != SQLITE_OK) {
        connection_ = std::move(memory);
        home_ = home;
        pageSize_ = pageSize;
        maxSizeInBytes_ = maxSize;
        return false;
    }
    maxSizeInBytes_ = std::max(maxSizeInBytes_, maxSize);
    if (waitingRows_)
        waitingRows_->forgetAll();
    TQTMLogInfo(kTQTMCoreLogTag, "The database file can be used again; " +
                                     std::to_string(keptCount) + " row(s) kept meanwhile are moved into it.");
    memory.reset();
    removeKeepingFile();
    adoptKeptFiles();
    for (const auto& action : std::exchange(waitingForRowsOnDisk_, {}))
        action();
    return true;
}

bool TQTMDBStorage::holdsRowsOfTheFile(const std::vector<int64_t>& ids) const
{
    return !usesTheFile() && std::ranges::any_of(ids, [this](int64_t id) { return id <= memoryIdBase_; });
}

int TQTMDBStorage::replaceFile(int cause)
{
    connection_.reset();
    // Another program's file is left alone with its companions, however it looks from here.
    if (tqtm_detail::inUseElsewhere(dbFileURL_))
        return waitForFile(SQLITE_BUSY);
    const sonvale::SetAsideFile setAside =
        tqtm_detail::moveFileAside(dbFileURL_, "The database file", cause == SQLITE_READONLY ? "it cannot be written" : "it is damaged");
    const std::optional<std::filesystem::path>& aside = setAside.copy;
    TQTMLogError(kTQTMCoreLogTag, setAside.line + (aside ? " It is made anew with the rows that can still be read."
                                                         : " Its logs wait in it until it can be written."));
    // Rows of a file that stays are left in it: sent from memory now, they would be sent again
    // by every later start.
    const tqtm_detail::TableRows rows = aside && schema_
                                            ? tqtm_detail::readableRows(*aside, *schema_)
                                            : tqtm_detail::TableRows{};
    int result = aside ? configureDatabaseWithSchemaVersionFilename(schema_, version_, filename_)
                       : SQLITE_CANTOPEN;
    if (result != SQLITE_OK)
        result = waitForFile(result);
    if (result == SQLITE_OK)
        tqtm_detail::restoreRows(rows, connection_.get());
    return result;
}

int TQTMDBStorage::configureDatabaseWithSchemaVersionFilename(
    const std::optional<TQTMStorageSchema>& schema, uint64_t version, const std::string& filename)
{
    connection_.reset();
    const bool existed = usesTheFile() && TQTMUtility::fileExistsForPathComponent(filename);
    if (usesTheFile())
        dbFileURL_ = TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(
                         filename, {}, false, false)
                         .value_or(TQTMUtility::telemetryDirectoryURL() / filename);
    maxSizeInBytes_ = kDefaultMaxSizeInBytes;

    int result = SQLITE_OK;
    const std::string uri = home_ == LogHome::TheFile    ? fileURI(dbFileURL_)
                            : home_ == LogHome::KeptFile ? fileURI(keepingFileLock_->file())
                                                         : std::string(":memory:");
    TQTMStorageDatabase db = openDatabaseAtURIWithResult(uri, &result, busyTimeoutMs_);
    if (!db)
        return result;
    // Only a kill is to be outlived there, not a power cut: commits need no sync.
    if (home_ == LogHome::KeptFile)
        executeSelectionQueryInOpenedDatabase("PRAGMA synchronous = OFF;", db.get(), nullptr,
                                              nullptr);

    // A damaged file shows at the first read of its header or in the check of its pages, and a
    // file this process may not write at the open; both are reported, so that the caller
    // replaces them.
    pageSize_ = querySingleValueInOpenedDatabase("PRAGMA page_size;", db.get(), &result);
    if (isDamagedFile(result) || isHeldByAnotherProgram(result))
        return result;
    if (pageSize_ == 0) {
        TQTMLogError(kTQTMCoreLogTag, "Failed to get storage page size.");
        return SQLITE_ERROR;
    }
    if (sqlite3_db_readonly(db.get(), "main") == 1)
        return SQLITE_READONLY;
    // Taking the write lock finds out whether another program holds the file: a store that cannot
    // write is told so here, not by a log lost later.
    if (usesTheFile() && (result = takesWriteLock(db.get())) != SQLITE_OK)
        return result;
    // A check the lock kept from running says nothing about the pages.
    if (existed && (result = quickCheckInOpenedDatabase(db.get())) != SQLITE_OK)
        return result;
    const uint64_t oldVersion = versionInOpenedDatabaseResult(db.get(), &result);
    if (result != SQLITE_OK)
        return result;

    // A new file takes the vacuum mode before its first table, so it never needs a VACUUM.
    if (!existed)
        executeSelectionQueryInOpenedDatabase("PRAGMA auto_vacuum = FULL;", db.get(), nullptr,
                                              nullptr);
    if (schema) {
        result = createTablesWithSchemaInOpenedDatabase(*schema, db.get());
        if (result != SQLITE_OK) {
            TQTMLogError(kTQTMCoreLogTag, "Failed to create tables with schema with error \"" +
                                              std::to_string(result) + "\".");
            return result;
        }
    }
    if (existed && oldVersion < version) {
        TQTMLogInfo(kTQTMCoreLogTag, "Migrating \"" + filename + "\" database from version " +
                                         std::to_string(oldVersion) + " to " +
                                         std::to_string(version) + ".");
        migrateDatabaseFromVersion(db.get(), oldVersion);
    } else if (!existed) {
        TQTMLogInfo(kTQTMCoreLogTag, "Created \"" + filename + "\" database with " +
                                         std::to_string(version) + " version.");
        customizeDatabase(db.get());
    }
    enableAutoVacuumInOpenedDatabase(db.get());
    setVersionInOpenedDatabase(version, db.get());
    if (!usesTheFile()) {
        connection_ = std::move(db);
        return SQLITE_OK;
    }
    // With a write-ahead log a commit costs one sync of the log instead of several of the file
    // and a journal, and is as durable.
    executeSelectionQueryInOpenedDatabase("PRAGMA journal_mode = WAL;", db.get(), nullptr, nullptr);
    connection_ = std::move(db);
    return SQLITE_OK;
}

sqlite3* TQTMDBStorage::connectionWithResult(int* result)
{
    *result = SQLITE_OK;
    if (!connection_)
        connection_ = openDatabaseAtFileURLWithResult(dbFileURL_, result);
    return connection_.get();
}

int TQTMDBStorage::executeQueryUsingBlock(const std::function<int(sqlite3*)>& block,
                                          WhenHeld whenHeld)
{
    // Looking costs little: a held lock fails the first write at once, before any page is read.
    if (!usesTheFile())
        retryFile(std::chrono::milliseconds(0));
    int result = runBlock(block);
    // A lock another program holds past the wait, or a full disk, is no reason to lose a log:
    // this one and the next are kept in memory until the file takes them again. Deleting the
    // file's rows from memory instead would delete nothing, and they would be sent again.
    if (whenHeld == WhenHeld::KeepInMemory && (isHeldByAnotherProgram(result) || result == kFullDisk) &&
        usesTheFile() && waitForFile(result) == SQLITE_OK)
        result = runBlock(block);
    keepChangedRows();
    return result;
}

int TQTMDBStorage::runBlock(const std::function<int(sqlite3*)>& block)
{
    int result = SQLITE_OK;
    sqlite3* db = connectionWithResult(&result);
    if (!db)
        return result;
    if (pageSize_ == 0) {
        TQTMLogError(kTQTMCoreLogTag, "The database was not configured correctly. The page size "
                                      "is expected to be non zero.");
        return SQLITE_ERROR;
    }
    result = setMaxPageCountInOpenedDatabase(maxSizeInBytes_ / pageSize_, db);
    if (!isDamagedFile(result)) {
        if (result != SQLITE_OK)
            TQTMLogError(kTQTMCoreLogTag,
                         "Failed to open database with specified maximum size constraint.");
        result = block(db);
    }
    // Pages damaged while the store runs are repaired at once, not at the next start; this
    // operation still fails.
    if (isDamagedFile(result))
        replaceFile(result);
    return result;
}

int TQTMDBStorage::executeNonSelectionQuery(const std::string& query,
                                            const TQTMStorageBindableArray* values)
{
    return executeQueryUsingBlock([&](sqlite3* db) {
        return executeNonSelectionQueryInOpenedDatabase(query, db, values);
    });
}

std::vector<TQTMStorageRow> TQTMDBStorage::executeSelectionQuery(
    const std::string& query, const TQTMStorageBindableArray* values)
{
    std::vector<TQTMStorageRow> rows;
    executeQueryUsingBlock([&](sqlite3* db) {
        int result = SQLITE_OK;
        rows = executeSelectionQueryInOpenedDatabase(query, db, &result, values);
        return result;
    });
    return rows;
}

uint64_t TQTMDBStorage::countEntriesForTableConditionWithValues(
    const std::string& table, const std::string& condition, const TQTMStorageBindableArray* values)
{
    std::string query = "SELECT COUNT(*) FROM \"" + table + "\" ";
    if (!condition.empty())
        query += "WHERE " + condition;
    const std::vector<TQTMStorageRow> rows = executeSelectionQuery(query, values);
    if (rows.empty() || rows[0].empty())
        return 0;
    return static_cast<uint64_t>(TQTMStorageInteger(rows[0][0]));
}

bool TQTMDBStorage::createTableColumnsSchema(const std::string& table,
                                             const TQTMStorageColumnsSchema& columns)
{
    const int result = executeQueryUsingBlock([&](sqlite3* db) {
        if (tableExistsInOpenedDatabase(table, db))
            return SQLITE_DONE; // nothing to do, nothing to log
        const int created = executeNonSelectionQueryInOpenedDatabase(
            "CREATE TABLE \"" + table + "\" (" + columnsQueryFromColumnsSchema(columns) + ");", db);
        if (created == SQLITE_OK)
            TQTMLogVerbose(kTQTMCoreLogTag, "Table " + table + " has been created");
        else
            TQTMLogError(kTQTMCoreLogTag, "Failed to create table " + table);
        return created;
    });
    return result == SQLITE_OK || result == SQLITE_DONE;
}

bool TQTMDBStorage::dropTable(const std::string& table)
{
    const int result = executeQueryUsingBlock([&](sqlite3* db) {
        if (!tableExistsInOpenedDatabase(table, db))
            return SQLITE_DONE;
        const int dropped =
            executeNonSelectionQueryInOpenedDatabase("DROP TABLE \"" + table + "\";", db);
        if (dropped == SQLITE_OK)
            TQTMLogVerbose(kTQTMCoreLogTag, "Table " + table + " has been deleted");
        else
            TQTMLogError(kTQTMCoreLogTag, "Failed to delete table " + table);
        return dropped;
    });
    return result == SQLITE_OK || result == SQLITE_DONE;
}

void TQTMDBStorage::dropDatabase()
{
    connection_.reset();
    // The companions of a file another program holds are its, not ours to delete.
    std::error_code ignored;
    if (!tqtm_detail::inUseElsewhere(dbFileURL_))
        for (const char* companion : {"-wal", "-shm"})
            std::filesystem::remove(dbFileURL_.string() + companion, ignored);
    if (TQTMUtility::deleteFileAtURL(dbFileURL_))
        TQTMLogVerbose(kTQTMCoreLogTag, "Database " + fileURI(dbFileURL_) + " has been deleted.");
    else
        TQTMLogError(kTQTMCoreLogTag, "Failed to delete database.");
}

void TQTMDBStorage::setMaxStorageSizeCompletionHandler(
    int64_t sizeInBytes, const std::function<void(bool)>& completionHandler)
{
    const auto finish = [&](bool success) {
        if (completionHandler)
            completionHandler(success);
    };
    int result = SQLITE_OK;
    sqlite3* db = connectionWithResult(&result);
    if (!db)
        return finish(false);
    if (pageSize_ == 0) {
        TQTMLogError(kTQTMCoreLogTag, "The database was not configured correctly. The page size "
                                      "is expected to be non zero.");
        return finish(false);
    }
    const int64_t pageCount = getPageCountInOpenedDatabase(db);
    TQTMLogDebug(kTQTMCoreLogTag, "Found " + std::to_string(pageCount) + " pages in the database.");
    const int64_t requestedPages = (sizeInBytes + pageSize_ - 1) / pageSize_;
    bool success = false;
    if (requestedPages < pageCount) {
        TQTMLogWarning(kTQTMCoreLogTag,
                       "Cannot change database size to " + std::to_string(sizeInBytes) +
                           " bytes as it would cause a loss of data. Maximum database size will "
                           "not be changed.");
    } else if (const int set = setMaxPageCountInOpenedDatabase(requestedPages, db);
               set != SQLITE_OK) {
        TQTMLogError(kTQTMCoreLogTag, "Could not change maximum database size to " +
                                          std::to_string(sizeInBytes) +
                                          " bytes. SQLite error code: " + std::to_string(set));
    } else {
        const int64_t pages = getMaxPageCountInOpenedDatabase(db);
        const int64_t effectiveBytes = pages * pageSize_;
        if (pages == requestedPages) {
            if (effectiveBytes == sizeInBytes)
                TQTMLogInfo(kTQTMCoreLogTag, "Changed maximum database size to " +
                                                 std::to_string(sizeInBytes) + " bytes.");
            else
                TQTMLogInfo(kTQTMCoreLogTag, "Changed maximum database size to " +
                                                 std::to_string(effectiveBytes) +
                                                 " bytes (next multiple of 4KiB).");
            maxSizeInBytes_ = effectiveBytes;
            success = true;
        } else {
            TQTMLogError(kTQTMCoreLogTag, "Could not change maximum database size to " +
                                              std::to_string(sizeInBytes) +
                                              " bytes, current maximum size is " +
                                              std::to_string(effectiveBytes) + " bytes.");
        }
    }
    finish(success);
}

TQTMStorageDatabase TQTMDBStorage::openDatabaseAtFileURLWithResult(const std::filesystem::path& url,
                                                                   int* result)
{
    return openDatabaseAtURIWithResult(fileURI(url), result, kBusyTimeoutMs);
}

TQTMStorageDatabase TQTMDBStorage::openDatabaseAtURIWithResult(const std::string& uri, int* result,
                                                                int busyTimeoutMs)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(uri.c_str(), &raw, kOpenFlags, nullptr);
    TQTMStorageDatabase db(raw);
    if (opened == SQLITE_OK)
        sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    if (result)
        *result = opened;
    if (opened != SQLITE_OK) {
        TQTMLogError(kTQTMCoreLogTag,
                     "Failed to open database with result: " + std::to_string(opened) + ".");
        return nullptr;
    }
    return db;
}

void TQTMDBStorage::customizeDatabase(sqlite3*) {}

void TQTMDBStorage::migrateDatabaseFromVersion(sqlite3*, uint64_t) {}
