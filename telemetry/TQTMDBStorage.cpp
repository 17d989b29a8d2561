#include "telemetry/TQTMDBStorage.h"

#include "platform/system/PercentEncoding.h"
#include "platform/system/Uuid.h"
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
// A store never grows much past its limit (the write-ahead log aside): a file far larger is none
// of ours, and is set aside unread.
constexpr uintmax_t kLargestFileBytes = 64u << 20;
// A held file is tried again after a second, then after twice as long each time, up to this:
// a try costs one failed lock, and logs kept in memory wait at most this long once it is free.
constexpr std::chrono::milliseconds kFirstFileRetryDelay{1000};
constexpr std::chrono::milliseconds kLongestFileRetryDelay{10000};
// Names the files in which processes keep their rows while another program holds the database:
// "<file>.kept-<uuid>".
constexpr const char* kKeepingFileInfix = ".kept-";
constexpr const char* kWaitingRowsSuffix = ".waiting";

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

bool isDamagedFile(int result)
{
    return result == SQLITE_CORRUPT || result == SQLITE_NOTADB;
}

// Files the store replaces by a new one: damaged ones, and ones this process may not write.
bool needsNewFile(int result)
{
    return isDamagedFile(result) || result == SQLITE_READONLY;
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

std::string errorText(int code, sqlite3* db)
{
    return std::to_string(code) + "\n\t" + sqlite3_errmsg(db);
}

} // namespace

void TQTMStorageDatabaseCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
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
{
    initWithSchemaVersionFilename(std::move(schema), version, filename);
}

TQTMDBStorage::TQTMDBStorage() = default;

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
    setAsideUnusableFile();
    int result = configureDatabaseWithSchemaVersionFilename(schema_, version, filename);
    if (needsNewFile(result))
        result = replaceFile(result);
    if (result != SQLITE_OK)
        result = waitForFile(result);
    if (result != SQLITE_OK)
        TQTMLogError(kTQTMCoreLogTag, "Failed to initialize database.");
    else if (!inMemory_)
        adoptKeptFiles();
    openWaitingRows();
}

void TQTMDBStorage::setAsideUnusableFile()
{
    const std::filesystem::path file = TQTMUtility::telemetryDirectoryURL() / filename_;
    setAsideIfUnusable(file, "The database file");
    // SQLite opens these beside the file, and a pipe among them would hold the open forever: one
    // that is no file of its own is moved aside alone, and the file's logs stay where they are.
    for (const char* companion : tqtm_detail::kCompanionSuffixes)
        setAsideIfUnusable(file.string() + companion, "The database companion file");
}

void TQTMDBStorage::setAsideIfUnusable(const std::filesystem::path& file, const std::string& what)
{
    const std::optional<std::string> why = tqtm_detail::unusableFileReason(file, kLargestFileBytes);
    if (!why)
        return;
    TQTMLogError(kTQTMCoreLogTag, tqtm_detail::moveFileAside(file, what, *why).line);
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
                       (keepsOnDisk ? "in " + keepingFile_.string() : std::string("in memory")) +
                       " and the file is tried again.");
    return runInMemory();
}

bool TQTMDBStorage::startKeepingFile()
{
    const std::filesystem::path file =
        dbFileURL_.parent_path() / (filename_ + kKeepingFileInfix + sonvale::Uuid::random().toString());
    keepingFileLock_.emplace(file, TQTMExclusiveFileLock::Creation::CreateFile);
    if (keepingFileLock_->tryLock() == TQTMExclusiveFileLock::Outcome::Held) {
        keepingFile_ = file;
        return true;
    }
    keepingFileLock_.reset();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return false;
}

void TQTMDBStorage::removeKeepingFile()
{
    if (keepingFile_.empty())
        return;
    removeWithCompanions(keepingFile_);
    keepingFile_.clear();
    keepingFileLock_.reset();
}

void TQTMDBStorage::removeWithCompanions(const std::filesystem::path& file)
{
    std::error_code ignored;
    for (const char* companion : tqtm_detail::kCompanionSuffixes)
        std::filesystem::remove(file.string() + companion, ignored);
    std::filesystem::remove(file, ignored);
}

void TQTMDBStorage::adoptKeptFiles()
{
    if (!schema_)
        return;
    const std::string prefix = filename_ + kKeepingFileInfix;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dbFileURL_.parent_path(), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 || it->path() == keepingFile_ ||
            std::ranges::any_of(tqtm_detail::kCompanionSuffixes, [&](const char* companion) {
                return name.ends_with(companion);
            }))
            continue;
        // A file whose process still runs is its; one not yet written to has nothing to give.
        TQTMExclusiveFileLock owner(it->path(), TQTMExclusiveFileLock::Creation::ExistingFileOnly);
        if (owner.tryLock() != TQTMExclusiveFileLock::Outcome::Held || owner.lockedFileSize() == 0)
            continue;
        // Opened for writing, so that a transaction the kill cut short is rolled back first.
        int opened = SQLITE_OK;
        const TQTMStorageDatabase kept =
            openDatabaseAtURIWithResult(fileURI(it->path()), &opened, 0);
        if (!kept)
            continue;
        int counted = SQLITE_OK;
        for (const auto& [table, columns] : *schema_)
            if (counted == SQLITE_OK)
                querySingleValueInOpenedDatabase("SELECT COUNT(*) FROM \"" + table + "\";",
                                                 kept.get(), &counted);
        const tqtm_detail::TableRows rows =
            tqtm_detail::readableRowsInOpenedDatabase(kept.get(), *schema_);
        if (counted != SQLITE_OK || tqtm_detail::restoreRows(rows, connection_.get()) != SQLITE_OK)
            continue;
        TQTMLogInfo(kTQTMCoreLogTag, std::to_string(tqtm_detail::rowCount(rows)) +
                                         " row(s) kept by an earlier process in " +
                                         it->path().string() + " are moved into the database.");
        removeWithCompanions(it->path());
    }
}

void TQTMDBStorage::openWaitingRows()
{
    if (!schema_)
        return;
    waitingRows_ = std::make_unique<TQTMWaitingRows>(
        TQTMUtility::telemetryDirectoryURL() / (filename_ + kWaitingRowsSuffix), TQTMWaitingRows::kDefaultBytes);
    if (!waitingRows_->open() || inMemory_ || !connection_)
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
    if (!inMemory_ || !keepingFile_.empty())
        return;
    for (const auto& [table, rowid] : changed) {
        TQTMStorageBindableArray id;
        id.addNumber(rowid);
        const std::vector<TQTMStorageRow> rows = executeSelectionQueryInOpenedDatabase(
            "SELECT * FROM \"" + table + "\" WHERE rowid = ?;", connection_.get(), nullptr, &id);
        if (rows.empty() && waitingRows_)
            waitingRows_->forget(table, rowid);
        else if (!rows.empty() && !(waitingRows_ && waitingRows_->keep(table, rowid, rows.front())))
            rowsInMemoryOnly_ = true;
    }
}

int TQTMDBStorage::runInMemory()
{
    inMemory_ = true;
    int result = configureDatabaseWithSchemaVersionFilename(schema_, version_, filename_);
    if (result != SQLITE_OK && !keepingFile_.empty()) {
        removeKeepingFile();
        result = configureDatabaseWithSchemaVersionFilename(schema_, version_, filename_);
    }
    if (result != SQLITE_OK)
        return result;
    if (keepingFile_.empty())
        sqlite3_update_hook(connection_.get(), &TQTMDBStorage::noteChangedRow, this);
    waitingForFile_ = true;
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
    if (!fileRetryScheduler_ || !waitingForFile_ || fileRetryScheduled_)
        return;
    fileRetryScheduled_ = true;
    fileRetryScheduler_(fileRetryDelay_);
    fileRetryDelay_ = std::min(fileRetryDelay_ * 2, kLongestFileRetryDelay);
}

void TQTMDBStorage::retryHeldFile()
{
    fileRetryScheduled_ = false;
    if (waitingForFile_ && !retryFile(std::chrono::milliseconds(0))) {
        scheduleFileRetry();
        return;
    }
    // Also when an operation found the file free before this retry came.
    fileIsUsedAgain();
}

bool TQTMDBStorage::moveKeptRowsIntoFile(std::chrono::milliseconds lockWait)
{
    return !waitingForFile_ || retryFile(lockWait);
}

void TQTMDBStorage::whenKeptRowsAreOnDisk(std::function<void()> action)
{
    if (waitingForFile_ && keepingFile_.empty() && rowsInMemoryOnly_)
        waitingForRowsOnDisk_.push_back(std::move(action));
    else
        action();
}

bool TQTMDBStorage::retryFile(std::chrono::milliseconds lockWait)
{
    setAsideUnusableFile();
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
    inMemory_ = false;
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
        inMemory_ = true;
        pageSize_ = pageSize;
        maxSizeInBytes_ = maxSize;
        return false;
    }
    maxSizeInBytes_ = std::max(maxSizeInBytes_, maxSize);
    waitingForFile_ = false;
    if (waitingRows_)
        waitingRows_->forgetAll();
    rowsInMemoryOnly_ = false;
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
    return waitingForFile_ && std::ranges::any_of(ids, [this](int64_t id) { return id <= memoryIdBase_; });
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
    const bool existed = !inMemory_ && TQTMUtility::fileExistsForPathComponent(filename);
    if (!inMemory_)
        dbFileURL_ = TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(
                         filename, {}, false, false)
                         .value_or(TQTMUtility::telemetryDirectoryURL() / filename);
    maxSizeInBytes_ = kDefaultMaxSizeInBytes;

    int result = SQLITE_OK;
    const std::string uri = !inMemory_              ? fileURI(dbFileURL_)
                            : keepingFile_.empty() ? std::string(":memory:")
                                                   : fileURI(keepingFile_);
    TQTMStorageDatabase db = openDatabaseAtURIWithResult(uri, &result, busyTimeoutMs_);
    if (!db)
        return result;
    // Only a kill is to be outlived there, not a power cut: commits need no sync.
    if (inMemory_ && !keepingFile_.empty())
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
    if (!inMemory_ && (result = takesWriteLock(db.get())) != SQLITE_OK)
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
    if (inMemory_) {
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
    if (waitingForFile_)
        retryFile(std::chrono::milliseconds(0));
    int result = runBlock(block);
    // A lock another program holds past the wait, or a full disk, is no reason to lose a log:
    // this one and the next are kept in memory until the file takes them again. Deleting the
    // file's rows from memory instead would delete nothing, and they would be sent again.
    if (whenHeld == WhenHeld::KeepInMemory && (isHeldByAnotherProgram(result) || result == kFullDisk) &&
        !inMemory_ && waitForFile(result) == SQLITE_OK)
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

TQTMStorageColumnIndexes TQTMDBStorage::columnsIndexes(const TQTMStorageSchema& schema)
{
    TQTMStorageColumnIndexes indexes;
    for (const auto& [table, columns] : schema)
        for (size_t i = 0; i < columns.size(); ++i)
            indexes[table][columns[i].first] = i;
    return indexes;
}

bool TQTMDBStorage::tableExistsInOpenedDatabase(const std::string& table, sqlite3* db, int* result)
{
    TQTMStorageBindableArray values;
    values.addString(table);
    const std::vector<TQTMStorageRow> rows = executeSelectionQueryInOpenedDatabase(
        "SELECT COUNT(*) FROM \"sqlite_master\" WHERE \"type\"='table' AND \"name\"=?;", db,
        result, &values);
    return !rows.empty() && !rows[0].empty() && TQTMStorageInteger(rows[0][0]) != 0;
}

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

void TQTMDBStorage::enableAutoVacuumInOpenedDatabase(sqlite3* db)
{
    if (querySingleValueInOpenedDatabase("PRAGMA auto_vacuum", db) == 1)
        return;
    TQTMLogDebug(kTQTMCoreLogTag, "Vacuuming database and enabling auto_vacuum");
    executeSelectionQueryInOpenedDatabase("PRAGMA auto_vacuum = FULL;", db, nullptr, nullptr);
    executeSelectionQueryInOpenedDatabase("VACUUM;", db, nullptr, nullptr);
}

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

int TQTMDBStorage::setMaxPageCountInOpenedDatabase(int64_t pageCount, sqlite3* db)
{
    int result = SQLITE_OK;
    executeSelectionQueryInOpenedDatabase("PRAGMA max_page_count = " + std::to_string(pageCount),
                                          db, &result, nullptr);
    return result;
}

int64_t TQTMDBStorage::querySingleValueInOpenedDatabase(const std::string& query, sqlite3* db,
                                                        int* result)
{
    const std::vector<TQTMStorageRow> rows =
        executeSelectionQueryInOpenedDatabase(query, db, result, nullptr);
    if (rows.empty() || rows[0].empty())
        return 0;
    return TQTMStorageInteger(rows[0][0]);
}

void TQTMDBStorage::customizeDatabase(sqlite3*) {}

void TQTMDBStorage::migrateDatabaseFromVersion(sqlite3*, uint64_t) {}
