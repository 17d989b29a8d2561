/*
 * Exercises TQTMLogDBStorage on its Logs.sqlite file in the telemetry directory. Results are
 * checked through the store's own API and also with read-only sqlite3 queries, as another program
 * would see the file. Logs are fixed start-service logs told apart by session id, and load() wraps
 * the batch loader, whose callback runs once before it returns. The cases cover the fresh schema,
 * replacing a corrupt file, priority-ordered batches held out until deleted, exact group matching,
 * bound parameters, undecodable rows, eviction at and above the size limit, refusal of oversized
 * logs, version migration and encrypted target tokens.
 */
#include "telemetry/TQTMLogDBStorage.h"

#include "telemetry/TQTMAbstractLog.h"
#include "telemetry/TQTMCommonSchemaLog.h"
#include "telemetry/TQTMStartServiceLog.h"
#include "telemetry/TQTMUtility.h"

#include "platform/system/AtomicFile.h"
#include "tests/telemetry/ModelFixtures.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <sqlite3.h>

using namespace sonvale;

namespace {

class TQTMLogDBStorageTest : public test::TelemetryTest {
protected:
    // The store opens this path, so sqlText and the corrupt-file case reach the same file.
    std::filesystem::path file() const { return TQTMUtility::telemetryDirectoryURL() / "Logs.sqlite"; }

    // A log told apart by its session id.
    static std::shared_ptr<TQTMAbstractLog> logNamed(const std::string& name)
    {
        auto log = test::fixedStartServiceLog();
        log->setSid(name);
        return log;
    }

    struct Batch {
        std::vector<std::string> names;
        std::optional<std::string> batchId;
        bool more = false;
    };
    // Returns the loader's own result, whether more logs wait beyond this batch, and gathers the
    // session ids and batch id its callback passes. The lambda captures locals by reference, so a
    // callback run after return would not be seen.
    static Batch load(TQTMLogDBStorage& store, const std::string& group, size_t limit,
                      std::optional<std::vector<std::string>> excluded = std::nullopt)
    {
        Batch batch;
        int calls = 0;
        batch.more = store.loadLogsWithGroupIdLimitExcludedTargetKeysCompletionHandler(
            group, limit, excluded, [&](auto logs, auto batchId) {
                ++calls;
                for (const auto& log : logs)
                    batch.names.push_back(log->sid().value_or("?"));
                batch.batchId = batchId;
            });
        EXPECT_EQ(calls, 1); // before returning, found or not
        return batch;
    }

    // One value read with the sqlite3 library itself, as another program would see the file.
    std::string sqlText(const std::string& query) const
    {
        sqlite3* db = nullptr;
        // Opens the file fresh and read-only on each call, so it sees only what the store has
        // written to disk. No row, or a NULL value, gives an empty string.
        EXPECT_EQ(sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        std::string text;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            if (const unsigned char* value = sqlite3_column_text(statement, 0))
                text = reinterpret_cast<const char*>(value);
        // sqlite3_finalize accepts a null statement, so a failed prepare needs no separate path.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return text;
    }
};

} // namespace

TEST_F(TQTMLogDBStorageTest, AFreshFileHasTheExactSchemaVersionAndFullAutoVacuum)
{
    TQTMLogDBStorage store;
    EXPECT_EQ(sqlText("SELECT sql FROM sqlite_master WHERE name='logs'"),
              "CREATE TABLE \"logs\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"groupId\" TEXT "
              "NOT NULL, \"log\" TEXT NOT NULL, \"targetToken\" TEXT, \"targetKey\" TEXT, "
              "\"priority\" INTEGER)");
    EXPECT_EQ(sqlText("SELECT sql FROM sqlite_master WHERE name='ix_logs_priority'"),
              "CREATE INDEX \"ix_logs_priority\" ON \"logs\" (\"priority\")");
    EXPECT_EQ(sqlText("PRAGMA user_version"), "5");
    // auto_vacuum 1 is FULL mode, which gives freed pages back to the filesystem, so deleting logs
    // can shrink the file.
    EXPECT_EQ(sqlText("PRAGMA auto_vacuum"), "1");
    EXPECT_EQ(logs.count("Created \"Logs.sqlite\" database with 5 version."), 1u);
    EXPECT_EQ(store.countLogs(), 0u);
}

TEST_F(TQTMLogDBStorageTest, GarbageInTheFileIsReplacedByAFreshDatabase)
{
    std::filesystem::create_directories(file().parent_path());
    // 8192 bytes of 'x' are not a SQLite database. The store must replace them quietly, logging no
    // initialization failure, and then work normally.
    ASSERT_TRUE(writeFileAtomically(file(), std::string(8192, 'x')));
    TQTMLogDBStorage store;
    EXPECT_EQ(logs.count("Failed to initialize database."), 0u);
    EXPECT_EQ(sqlText("PRAGMA user_version"), "5");
    EXPECT_TRUE(store.saveLogWithGroupIdFlags(logNamed("a"), "Telemetry", 1));
    EXPECT_EQ(store.countLogs(), 1u);
}

TEST_F(TQTMLogDBStorageTest, FiftyOneLogsAtLimitFiftyGiveTwoBatchesInPriorityOrder)
{
    TQTMLogDBStorage store;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("n" + std::to_string(i)), "Telemetry", 1));
    // Flags 0x102 land as priority 2 in the column, ranking this log above the fifty saved with
    // flags 1.
    ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("urgent"), "Telemetry", 0x102));
    EXPECT_EQ(sqlText("SELECT priority FROM logs WHERE id=51"), "2");

    // Worked order: urgent, then n0 to n48, fills the 50; n49 is left over, so more is true.
    const Batch first = load(store, "Telemetry", 50);
    ASSERT_EQ(first.names.size(), 50u);
    EXPECT_EQ(first.names.front(), "urgent"); // higher priority first, then oldest first
    EXPECT_EQ(first.names[1], "n0");
    EXPECT_TRUE(first.more);
    ASSERT_TRUE(first.batchId);

    // Loaded logs stay out of later loads until their batch is deleted, so the second load gets
    // only n49, under a new batch id.
    const Batch second = load(store, "Telemetry", 50);
    EXPECT_EQ(second.names, std::vector<std::string>{"n49"});
    EXPECT_FALSE(second.more);
    ASSERT_TRUE(second.batchId);
    EXPECT_NE(second.batchId, first.batchId);

    // Nothing is left unbatched, so there are no logs, no batch id and no more.
    const Batch none = load(store, "Telemetry", 50);
    EXPECT_TRUE(none.names.empty());
    EXPECT_FALSE(none.batchId);
    EXPECT_FALSE(none.more);

    // Deleting the first batch removes its 50 rows. n49's batch is still pending, so one row
    // stays.
    store.deleteLogsWithBatchIdGroupId(*first.batchId, "Telemetry");
    EXPECT_EQ(store.countLogs(), 1u);
    store.deleteLogsWithBatchIdGroupId(*first.batchId, "Telemetry"); // twice: nothing more
    EXPECT_EQ(store.countLogs(), 1u);
}

TEST_F(TQTMLogDBStorageTest, PendingBatchesBelongToTheirOwnGroupOnly)
{
    TQTMLogDBStorage store;
    ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("buffered"), "CrashesBuffer", 2));
    ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("crash"), "Crashes", 2));
    // A pending batch in one group hides nothing from another group.
    const Batch buffered = load(store, "CrashesBuffer", 50);
    ASSERT_TRUE(buffered.batchId);
    // "Crashes" is a prefix of "CrashesBuffer" but another group.
    EXPECT_EQ(load(store, "Crashes", 50).names, std::vector<std::string>{"crash"});

    // deleteLogsWithGroupId returns the logs it removed.
    const auto deleted = store.deleteLogsWithGroupId("Crashes");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]->sid(), "crash");
    store.deleteLogsWithBatchIdGroupId(*buffered.batchId, "CrashesBuffer");
    EXPECT_EQ(store.countLogs(), 0u);
}

TEST_F(TQTMLogDBStorageTest, ABatchIsLoadableAgainAfterARestartUntilDeleted)
{
    {
        TQTMLogDBStorage store;
        ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("a"), "Telemetry", 1));
        // The batch is left pending, and the store is closed without deleting it.
        ASSERT_TRUE(load(store, "Telemetry", 50).batchId);
    }
    TQTMLogDBStorage restarted;
    // A new store does not inherit the old one's pending batch, so the log comes back.
    const Batch again = load(restarted, "Telemetry", 50);
    EXPECT_EQ(again.names, std::vector<std::string>{"a"});
}

TEST_F(TQTMLogDBStorageTest, HostileGroupIdsAreValuesNotSql)
{
    TQTMLogDBStorage store;
    const std::string hostile = "x'); DROP TABLE \"logs\"; --";
    // The hostile text is stored and matched as a plain value. Were it pasted into SQL, the table
    // would be gone and the counts below would fail.
    ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("h"), hostile, 1));
    ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("other"), "Telemetry", 1));
    EXPECT_EQ(load(store, hostile, 10).names, std::vector<std::string>{"h"});
    EXPECT_EQ(store.deleteLogsWithGroupId(hostile).size(), 1u);
    EXPECT_EQ(store.countLogs(), 1u);
}

TEST_F(TQTMLogDBStorageTest, ARowThatNoLongerDecodesIsDeletedWhenRead)
{
    TQTMLogDBStorage store;
    ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("good"), "Telemetry", 1));
    // Inserted behind the store's back with a log value that does not decode; the row gets id 2.
    // executeNonSelectionQuery returns 0 on success here.
    ASSERT_EQ(store.executeNonSelectionQuery(
                  "INSERT INTO logs (groupId, log, priority) VALUES ('Telemetry', 'AruFrk=', 1)"),
              0);
    // The bad row is skipped, logged with its id and deleted, leaving only the good one.
    EXPECT_EQ(load(store, "Telemetry", 10).names, std::vector<std::string>{"good"});
    EXPECT_EQ(logs.count("Deserialization failed for log with Id 2"), 1u);
    EXPECT_EQ(store.countLogs(), 1u);
}

TEST_F(TQTMLogDBStorageTest, EvictionAtTheSizeLimitFollowsPriorities)
{
    TQTMLogDBStorage store;
    bool changed = false;
    // A 24 KiB limit; the callback reports whether the change took effect.
    store.setMaxStorageSizeCompletionHandler(24 * 1024, [&](bool success) { changed = success; });
    ASSERT_TRUE(changed);

    // Fill the file with priority-2 logs until the first eviction would be needed.
    int stored = 0;
    // Saves priority-2 logs until the first eviction message appears. The counter caps the loop at
    // 1000 saves, so a missing eviction fails rather than spinning.
    while (logs.count("Log storage was over capacity, 1 oldest log(s) with equal or lower "
                      "priority deleted.") == 0) {
        ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("p2-" + std::to_string(stored++)),
                                                  "Crashes", 2));
        ASSERT_LT(stored, 1000);
    }
    EXPECT_EQ(logs.count("Deleted a log with id 1 to store a new log."), 1u);
    const uint64_t full = store.countLogs();

    logs.clear();
    // Every stored log has priority 2, higher than 1, so nothing may be evicted for this log and
    // it is discarded.
    EXPECT_FALSE(store.saveLogWithGroupIdFlags(logNamed("p1"), "Telemetry", 1));
    EXPECT_EQ(logs.count("Storage is full and no logs with equal or lower priority exist; "
                         "discarding the log."),
              1u);
    EXPECT_EQ(store.countLogs(), full);

    EXPECT_TRUE(store.saveLogWithGroupIdFlags(logNamed("p2-new"), "Crashes", 2));
    // Another priority-2 log evicts the oldest one left, id 2, keeping the count where it was.
    EXPECT_EQ(logs.count("Deleted a log with id 2 to store a new log."), 1u); // the oldest left
    EXPECT_EQ(store.countLogs(), full);
}

// A file larger than this store's limit (another process's store had a larger one) keeps its
// logs, and stops growing: a new log makes room by the oldest, as at the limit.
TEST_F(TQTMLogDBStorageTest, AFileLargerThanTheLimitKeepsItsLogsAndMakesRoomByTheOldest)
{
    const std::string padding(1 << 20, 'x');
    {
        TQTMLogDBStorage larger;
        // A 64 MiB limit lets twelve logs of over 1 MiB each fill the file past the default limit;
        // the padding sits in the session id.
        larger.setMaxStorageSizeCompletionHandler(int64_t{64} << 20, nullptr);
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(
                larger.saveLogWithGroupIdFlags(logNamed("big-" + std::to_string(i) + padding), "Telemetry", 1));
    }
    TQTMLogDBStorage store;
    ASSERT_GT(store.maxSizeInBytes(), 0);
    const int64_t pagesAtOpen = std::stoll(sqlText("PRAGMA page_count"));
    // Measured in pages times page size, the file as opened is larger than this store's limit.
    ASSERT_GT(pagesAtOpen * store.pageSize(), store.maxSizeInBytes());
    EXPECT_EQ(store.countLogs(), 12u);

    int stored = 0;
    // Small logs are saved until one of them forces out id 1, which is big-0.
    while (logs.count("Deleted a log with id 1 to store a new log.") == 0) {
        ASSERT_TRUE(
            store.saveLogWithGroupIdFlags(logNamed("small-" + std::to_string(stored++)), "Telemetry", 1));
        ASSERT_LT(stored, 10000);
    }
    EXPECT_EQ(logs.count("Log storage was over capacity, 1 oldest log(s) with equal or lower "
                         "priority deleted."),
              1u);
    // Making room by deletion kept the page count from growing past its count at open.
    EXPECT_LE(std::stoll(sqlText("PRAGMA page_count")), pagesAtOpen);
    const Batch batch = load(store, "Telemetry", 100);
    // Eleven big logs remain, plus every small one saved. big-1 is now the oldest, so it comes
    // first.
    ASSERT_EQ(batch.names.size(), 11u + static_cast<size_t>(stored));
    EXPECT_EQ(batch.names.front(), "big-1" + padding);
}

TEST_F(TQTMLogDBStorageTest, ALogLargerThanTheWholeFileIsRefused)
{
    TQTMLogDBStorage store;
    store.setMaxStorageSizeCompletionHandler(24 * 1024, nullptr);
    auto big = logNamed(std::string(30 * 1024, 'b'));
    // A 30 KiB session id exceeds the whole 24576-byte limit, so no eviction could make room; the
    // save fails and nothing is stored.
    EXPECT_FALSE(store.saveLogWithGroupIdFlags(big, "Telemetry", 1));
    const auto messages = logs.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.rfind("Log is too large (", 0) == 0 &&
               m.find("bytes) to store in database. Current maximum database size is 24576 "
                      "bytes.") != std::string::npos;
    }));
    EXPECT_EQ(store.countLogs(), 0u);
}

TEST_F(TQTMLogDBStorageTest, AnOlderVersionDropsItsLogsAndRecreatesTableAndIndex)
{
    {
        TQTMLogDBStorage store;
        ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("old"), "Telemetry", 1));
        // Setting user_version to 4 makes the next open treat the file as an older version.
        ASSERT_EQ(store.executeNonSelectionQuery("PRAGMA user_version = 4"), 0);
    }
    TQTMLogDBStorage store;
    EXPECT_EQ(logs.count("Migrating \"Logs.sqlite\" database from version 4 to 5."), 1u);
    // Migration drops the old logs rather than converting them.
    EXPECT_EQ(store.countLogs(), 0u);
    EXPECT_EQ(sqlText("PRAGMA user_version"), "5");
    EXPECT_FALSE(sqlText("SELECT sql FROM sqlite_master WHERE name='ix_logs_priority'").empty());
}

TEST_F(TQTMLogDBStorageTest, ATargetTokenIsStoredEncryptedBesideItsKeyAndComesBack)
{
    {
        TQTMLogDBStorage store;
        auto schemaLog = test::completeCommonSchemaLog();
        schemaLog->setTransmissionTargetTokens(std::set<std::string>{"key1-secret-token"});
        ASSERT_TRUE(store.saveLogWithGroupIdFlags(schemaLog, "Telemetry/one", 1));
        ASSERT_TRUE(store.saveLogWithGroupIdFlags(logNamed("plain"), "Telemetry/one", 1));

        // The token "key1-secret-token" is keyed as "key1".
        EXPECT_EQ(sqlText("SELECT targetKey FROM logs WHERE id=1"), "key1");
        const std::string stored = sqlText("SELECT targetToken FROM logs WHERE id=1");
        // The token is not stored in plain form: the word "secret" from it does not appear, yet
        // the column is not empty.
        EXPECT_EQ(stored.find("secret"), std::string::npos);
        EXPECT_FALSE(stored.empty());

        // Excluding a key leaves out the rows without one too (NOT IN never matches NULL).
        EXPECT_TRUE(load(store, "Telemetry/one", 10, std::vector<std::string>{"other"}).names.size() == 1);
    }

    TQTMLogDBStorage restarted;
    std::vector<std::shared_ptr<TQTMAbstractLog>> loaded;
    // The restarted store gives the token back in plain form, and the log saved without a token
    // still has none.
    restarted.loadLogsWithGroupIdLimitExcludedTargetKeysCompletionHandler(
        "Telemetry/one", 10, std::nullopt, [&](auto logs, auto) { loaded = logs; });
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->transmissionTargetTokens(), std::set<std::string>{"key1-secret-token"});
    EXPECT_FALSE(loaded[1]->transmissionTargetTokens());
}

TEST(TQTMLogDBStorageKeyFormatTest, PlaceholderListsHoldOneMarkPerValue)
{
    // One '?' per value, comma-separated inside parentheses, ready to bind an IN list.
    EXPECT_EQ(TQTMLogDBStorage::buildKeyFormatWithCount(3), "(?,?,?)");
    EXPECT_EQ(TQTMLogDBStorage::buildKeyFormatWithCount(1), "(?)");
}
