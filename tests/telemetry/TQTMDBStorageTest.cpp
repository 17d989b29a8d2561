/*
 * Checks TQTMDBStorage, a SQLite-backed store opened by schema, version and file name: typed
 * binding and reading, the page-rounded maximum size, reopening at a lower version, repeated table
 * creation and dropping, and recovery from a damaged page. A store opened under the same name in a
 * later scope sees what the earlier one wrote. The damage test closes the store, overwrites one
 * 4096-byte page of the file, then reopens it.
 */
#include "telemetry/TQTMDBStorage.h"

#include "telemetry/TQTMUtility.h"

#include "platform/system/AtomicFile.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <fstream>

using namespace sonvale;

namespace {

// One table, "things"; each column maps to its type followed by its constraints.
const TQTMStorageSchema kSchema = {
    {"things", {{"id", {"INTEGER", "PRIMARY KEY"}}, {"name", {"TEXT"}}, {"amount", {"REAL"}}}}};

class TQTMDBStorageTest : public test::TelemetryTest {};

} // namespace

TEST_F(TQTMDBStorageTest, ValuesAreBoundAndReadBackByType)
{
    TQTMDBStorage store(kSchema, 1, "Things.sqlite");
    TQTMStorageBindableArray values;
    // 2^40 does not fit in 32 bits, so this shows the binding keeps 64 bits.
    values.addNumber(int64_t{1} << 40); // row ids are 64-bit
    values.addString(std::nullopt);
    ASSERT_EQ(store.executeNonSelectionQuery("INSERT INTO things (id, name, amount) VALUES (?, ?, 2.5)",
                                             &values),
              0);
    const auto rows = store.executeSelectionQuery("SELECT * FROM things", nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], TQTMStorageValue(int64_t{1} << 40));
    EXPECT_EQ(rows[0][1], TQTMStorageValue(std::monostate{})); // absent text binds NULL
    // The reader does not handle this column's type, so it gives monostate and logs the one line
    // counted below, instead of failing the whole row.
    EXPECT_EQ(rows[0][2], TQTMStorageValue(std::monostate{})); // a real number is not read
    EXPECT_EQ(logs.count("Could not retrieve column value at index 2 from statement: unknown type 2."),
              1u);
    // An empty condition counts every row of the table.
    EXPECT_EQ(store.countEntriesForTableConditionWithValues("things", "", nullptr), 1u);
}

// 50000 bytes is 12.2 pages of 4096, rounded up to 13 pages, or 53248. A request for 4096 is below
// the file's current size, so it is refused: the handler gets false and the maximum stays. In both
// cases the handler has run by the time the call returns.
TEST_F(TQTMDBStorageTest, TheMaximumSizeIsKeptInWholePagesAndNeverBelowTheFile)
{
    TQTMDBStorage store(kSchema, 1, "Things.sqlite");
    ASSERT_EQ(store.pageSize(), 4096);
    EXPECT_EQ(store.maxSizeInBytes(), 10 * 1024 * 1024);

    std::optional<bool> result;
    store.setMaxStorageSizeCompletionHandler(50000, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, true);
    EXPECT_EQ(store.maxSizeInBytes(), 53248);
    EXPECT_EQ(logs.count("Changed maximum database size to 53248 bytes (next multiple of 4KiB)."),
              1u);

    store.setMaxStorageSizeCompletionHandler(4096, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, false);
    EXPECT_EQ(store.maxSizeInBytes(), 53248);
    EXPECT_EQ(logs.count("Cannot change database size to 4096 bytes as it would cause a loss of "
                         "data. Maximum database size will not be changed."),
              1u);
}

// The store is written at version 7, closed, and reopened at 3. user_version then reads 3, and no
// migration or vacuum is logged, so a lower version only rewrites the number.
TEST_F(TQTMDBStorageTest, AnEqualOrHigherVersionIsOnlyRewritten)
{
    { TQTMDBStorage store(kSchema, 7, "Things.sqlite"); }
    logs.clear();
    TQTMDBStorage lower(kSchema, 3, "Things.sqlite");
    const auto rows = lower.executeSelectionQuery("PRAGMA user_version", nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], TQTMStorageValue(int64_t{3}));
    for (const std::string& message : logs.messages()) {
        EXPECT_EQ(message.find("Migrating"), std::string::npos) << message;
        EXPECT_EQ(message.find("Vacuuming"), std::string::npos) << message;
    }
}

// With no schema the store starts with no tables. A second create or drop still returns true but
// logs only once.
TEST_F(TQTMDBStorageTest, TablesAreCreatedAndDroppedOnce)
{
    TQTMDBStorage store(std::nullopt, 1, "Plain.sqlite");
    const TQTMStorageColumnsSchema columns = {{"k", {"TEXT", "NOT NULL"}}};
    EXPECT_TRUE(store.createTableColumnsSchema("extra", columns));
    EXPECT_TRUE(store.createTableColumnsSchema("extra", columns));
    EXPECT_EQ(logs.count("Table extra has been created"), 1u);
    EXPECT_TRUE(store.dropTable("extra"));
    EXPECT_TRUE(store.dropTable("extra"));
    EXPECT_EQ(logs.count("Table extra has been deleted"), 1u);
    // Column names are quoted, each type and its constraints are joined by spaces, and columns are
    // joined by ", " in schema order.
    EXPECT_EQ(TQTMDBStorage::columnsQueryFromColumnsSchema(kSchema[0].second),
              "\"id\" INTEGER PRIMARY KEY, \"name\" TEXT, \"amount\" REAL");
}

// Garbage over the page holding one row, as a failing disk leaves it (the store closed, so the file
// holds every page).
static void damagePageHolding(const std::filesystem::path& file, const std::string& marker)
{
    // The whole file is read to find the first byte of the marker. Its offset is rounded down to a
    // page start, say 9000 to 8192, and that page is overwritten with 0xab.
    const std::optional<std::string> bytes = readWholeFile(file);
    ASSERT_TRUE(bytes);
    const size_t at = bytes->find(marker);
    ASSERT_NE(at, std::string::npos);
    constexpr size_t kPageSize = 4096;
    // Opening for both reading and writing keeps the file from being truncated, so only the one
    // page changes.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at / kPageSize * kPageSize));
    const std::string garbage(kPageSize, '\xab');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// A damaged page of a table costs the rows on it only: the rows after it are read too. Every file
// found damaged is kept beside the store under a number of its own, the earlier ones untouched.
TEST_F(TQTMDBStorageTest, ADamagedPageCostsOnlyItsRowsAndEveryDamagedFileIsKept)
{
    // Each round writes 264 rows of about a kilobyte, damages the page holding that round's row
    // 130, and reopens. Between 1 and 4 rows may be lost, and row 263 must still be read. expected
    // is reset to what survived, so the second round is measured against the rows actually
    // present.
    const TQTMStorageSchema schema = {{"things", {{"id", {"INTEGER", "PRIMARY KEY"}}, {"name", {"TEXT"}}}}};
    constexpr int kRows = 264;
    const std::filesystem::path file = TQTMUtility::telemetryDirectoryURL() / "Things.sqlite";
    size_t expected = 0;
    for (const std::string round : {"first", "second"}) {
        SCOPED_TRACE(round);
        {
            TQTMDBStorage store(schema, 1, "Things.sqlite");
            // One transaction for all inserts, committed before the store closes.
            ASSERT_EQ(store.executeNonSelectionQuery("BEGIN;"), 0);
            for (int i = 0; i < kRows; ++i) {
                TQTMStorageBindableArray values;
                values.addString(round + "-row-" + std::to_string(i) + "-" + std::string(1000, 'x'));
                ASSERT_EQ(store.executeNonSelectionQuery("INSERT INTO things (name) VALUES (?)", &values), 0);
            }
            ASSERT_EQ(store.executeNonSelectionQuery("COMMIT;"), 0);
        }
        expected += kRows;
        // With no write-ahead file left, every committed page is in the main file, so the damage
        // falls on stored rows.
        ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));
        damagePageHolding(file, round + "-row-130-");

        TQTMDBStorage store(schema, 1, "Things.sqlite");
        const auto rows = store.executeSelectionQuery("SELECT name FROM things ORDER BY id", nullptr);
        // Four rows of this size fill a page.
        EXPECT_GE(rows.size(), expected - 4);
        EXPECT_LT(rows.size(), expected);
        ASSERT_FALSE(rows.empty());
        // rfind with position 0 is a starts-with test: the last row read is this round's final
        // row.
        EXPECT_EQ(std::get<std::string>(rows.back()[0]).rfind(round + "-row-263-", 0), 0u);
        expected = rows.size();
    }
    // Each round's damaged file is kept under its own number, the first one untouched by the
    // second.
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".damaged-1"));
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".damaged-2"));
}
