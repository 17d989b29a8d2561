// The file that keeps a store's rows while they wait in memory: what a later process reads back,
// how it fills without growing, and one process at a time.

#include "telemetry/TQTMWaitingRows.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace sonvale;

namespace {

constexpr off_t kBytes = 4096;

// Builds a row from an id and a text, with its third member left as std::monostate, so rows built
// the same way compare equal in the expectations below.
TQTMStorageRow row(int64_t id, std::string text)
{
    return {id, std::move(text), std::monostate{}};
}

// Each test gets a fresh temporary folder, so the waiting file does not exist before the test's
// first open().
class TQTMWaitingRowsTest : public ::testing::Test {
protected:
    test::TempDir folder;
    const std::filesystem::path file = folder.path() / "Store.sqlite.waiting";
};

} // namespace

// The inner scope closes the first object before `later` opens the same file; OneUserAtATime shows
// a second open() fails while another object holds it.
TEST_F(TQTMWaitingRowsTest, ALaterProcessReadsTheRowsNeitherForgottenNorChangedSince)
{
    {
        TQTMWaitingRows rows(file, kBytes);
        ASSERT_TRUE(rows.open());
        EXPECT_TRUE(rows.keep("logs", 7, row(7, "first")));
        EXPECT_TRUE(rows.keep("logs", 8, row(8, "sent, then deleted")));
        EXPECT_TRUE(rows.keep("other", 7, row(7, "same id, another table")));
        EXPECT_TRUE(rows.keep("logs", 9, row(9, "before the change")));
        // Forgetting id 8 in "logs" and then keeping id 9 again must leave row 7, the new row 9,
        // and the id 7 of "other" untouched.
        rows.forget("logs", 8);
        EXPECT_TRUE(rows.keep("logs", 9, row(9, "changed")));
    }
    TQTMWaitingRows later(file, kBytes);
    ASSERT_TRUE(later.open());
    const tqtm_detail::TableRows expected = {{"logs", {row(7, "first"), row(9, "changed")}},
                                             {"other", {row(7, "same id, another table")}}};
    EXPECT_EQ(later.rows(), expected);

    // After forgetAll(), a fresh object on the same file reads no rows at all.
    later.forgetAll();
    TQTMWaitingRows afterThat(file, kBytes);
    EXPECT_TRUE(afterThat.rows().empty());
}

TEST_F(TQTMWaitingRowsTest, AFullFileRefusesRowsWithoutGrowingAndKeepsThoseItTook)
{
    size_t taken = 0;
    {
        TQTMWaitingRows rows(file, kBytes);
        ASSERT_TRUE(rows.open());
        EXPECT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(kBytes)) << "its room is taken at once";
        // Keeps 100-character rows until keep() first refuses one; `taken` ends as the number of
        // rows the file accepted within its 4096 bytes.
        while (rows.keep("logs", static_cast<int64_t>(taken), row(static_cast<int64_t>(taken), std::string(100, 'x'))))
            ++taken;
        EXPECT_GT(taken, 20u);
        EXPECT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(kBytes));
    }
    TQTMWaitingRows later(file, kBytes);
    ASSERT_TRUE(later.open());
    // Every accepted row went to "logs", so one table holds all `taken` rows.
    ASSERT_EQ(later.rows().size(), 1u);
    EXPECT_EQ(later.rows().front().second.size(), taken);
    // Forgetting everything frees the fixed room, so a new row fits again.
    later.forgetAll();
    EXPECT_TRUE(later.keep("logs", 1, row(1, "room again")));
}

TEST_F(TQTMWaitingRowsTest, DamageAfterTheLastWholeRecordCostsNoEarlierRow)
{
    {
        TQTMWaitingRows rows(file, kBytes);
        ASSERT_TRUE(rows.open());
        EXPECT_TRUE(rows.keep("logs", 1, row(1, "whole")));
    }
    // A count that takes in bytes no record was written to, as a damaged disk leaves it.
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The first 8 bytes hold the count of bytes used after them. The test writes 64 bytes of 0xff
    // at offset 8 + used, then raises the count by 64 to cover them. With used = N, the count
    // becomes N + 64 while only the first N bytes hold a record.
    uint64_t used = 0;
    ASSERT_EQ(::pread(fd, &used, sizeof used, 0), static_cast<ssize_t>(sizeof used));
    const std::string garbage(64, '\xff');
    ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), static_cast<off_t>(sizeof used + used)), 64);
    used += garbage.size();
    ASSERT_EQ(::pwrite(fd, &used, sizeof used, 0), static_cast<ssize_t>(sizeof used));
    ::close(fd);

    TQTMWaitingRows later(file, kBytes);
    ASSERT_TRUE(later.open());
    const tqtm_detail::TableRows expected = {{"logs", {row(1, "whole")}}};
    EXPECT_EQ(later.rows(), expected);
}

TEST_F(TQTMWaitingRowsTest, OneUserAtATime)
{
    // While `first` keeps the file open, `second` cannot open it, and keep() on an object that
    // never opened returns false.
    TQTMWaitingRows first(file, kBytes);
    ASSERT_TRUE(first.open());
    TQTMWaitingRows second(file, kBytes);
    EXPECT_FALSE(second.open());
    EXPECT_FALSE(second.keep("logs", 1, row(1, "nowhere to go")));
}
