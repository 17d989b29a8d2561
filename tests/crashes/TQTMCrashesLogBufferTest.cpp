/*
 * Exercises the crash log buffer's ring of slots in a temporary folder. Each slot is filled with a
 * log, a token, an internal id and a time, freed by internal id, and written out by
 * crashes_log_buffer_save the way a crash writes it. The fixture points every slot at its own pair
 * of files before any fill or save, so nothing reaches the real telemetry folder.
 */
#include "crashes/TQTMCrashesLogBuffer.h"

#include "platform/system/AtomicFile.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class TQTMCrashesLogBufferTest : public ::testing::Test {
protected:
    TQTMCrashesLogBufferTest()
    {
        for (size_t n = 0; n < TQTMCrashesLogBuffer::kSlotCount; ++n)
            TQTMCrashesLogBuffer::setSlotPaths(n, logPath(n), tokenPath(n));
    }
    fs::path logPath(size_t n) const
    {
        return folder.path() / (std::to_string(n) + ".tmcrasheslogbuffer");
    }
    fs::path tokenPath(size_t n) const
    {
        return folder.path() / (std::to_string(n) + ".targettoken");
    }

    sonvale::test::TempDir folder;
};

} // namespace

TEST_F(TQTMCrashesLogBufferTest, AFullRingReplacesItsOldestSlotTheLowestFirst)
{
    // The ring starts empty, so fill hands out slots in order: 0, 1, 2 and on.
    for (size_t n = 0; n < TQTMCrashesLogBuffer::kSlotCount; ++n) {
        // Slots 10 and 20 share the oldest time.
        const double time = n == 10 || n == 20 ? 5 : 100 + static_cast<double>(n);
        EXPECT_EQ(TQTMCrashesLogBuffer::fill({1}, "", "id" + std::to_string(n), time), n);
    }
    // Once the ring is full, fill replaces the slot with the smallest time, and among equal times
    // the lowest index. Slots 10 and 20 both hold 5, so 10 goes first, then 20, then slot 0, whose
    // 100 is the oldest left.
    EXPECT_EQ(TQTMCrashesLogBuffer::fill({2}, "", "late", 500), 10u);
    EXPECT_EQ(TQTMCrashesLogBuffer::fill({3}, "", "later", 501), 20u);
    EXPECT_EQ(TQTMCrashesLogBuffer::fill({4}, "", "latest", 502), 0u);

    // Freeing opens the slot for the next log.
    EXPECT_EQ(TQTMCrashesLogBuffer::freeSlotsWithInternalId("id33"), std::vector<size_t>{33});
    EXPECT_EQ(TQTMCrashesLogBuffer::fill({5}, "", "new", 503), 33u);
    EXPECT_TRUE(TQTMCrashesLogBuffer::freeSlotsWithInternalId("unknown").empty());
}

TEST_F(TQTMCrashesLogBufferTest, ACrashWritesEverySlotAndTheTokensThereAre)
{
    // Slot 0 gets a token and slot 1 an empty one, and slot 2 is freed again. After the save only
    // slot 0 has a token file, and slot 2's file is empty.
    TQTMCrashesLogBuffer::fill({'a', 'b', 'c'}, "sealed-token", "one", 1);
    TQTMCrashesLogBuffer::fill({'d'}, "", "two", 2);
    TQTMCrashesLogBuffer::fill({'e'}, "", "three", 3);
    TQTMCrashesLogBuffer::freeSlotsWithInternalId("three");
    // A file from an earlier crash is cut to what the slot holds now.
    ASSERT_TRUE(sonvale::writeFileAtomically(logPath(2), "stale").isOk());

    ASSERT_FALSE(TQTMCrashesLogBuffer::crashed());
    crashes_log_buffer_save();
    EXPECT_TRUE(TQTMCrashesLogBuffer::crashed());

    EXPECT_EQ(sonvale::readWholeFile(logPath(0)), "abc");
    EXPECT_EQ(sonvale::readWholeFile(tokenPath(0)), "sealed-token");
    EXPECT_EQ(sonvale::readWholeFile(logPath(1)), "d");
    EXPECT_FALSE(fs::exists(tokenPath(1)));
    for (size_t n = 2; n < TQTMCrashesLogBuffer::kSlotCount; ++n) {
        ASSERT_TRUE(fs::exists(logPath(n)));
        EXPECT_EQ(fs::file_size(logPath(n)), 0u);
    }
}

// At crash time a pipe in a slot's place must not hold the crashed process (nobody reads it), and
// a link must not lead the log elsewhere: only regular files are written.
TEST_F(TQTMCrashesLogBufferTest, ACrashWritesOnlyRegularFilesAndNeverWaits)
{
    const fs::path elsewhere = folder.path() / "elsewhere";
    ASSERT_TRUE(sonvale::writeFileAtomically(elsewhere, "kept").isOk());
    ASSERT_EQ(::mkfifo(logPath(0).c_str(), 0600), 0);
    // Slot 0's path is a pipe and slot 1's is a link to a file outside the ring; slot 2 is an
    // ordinary path.
    fs::create_symlink(elsewhere, logPath(1));
    TQTMCrashesLogBuffer::fill({'a'}, "", "one", 1);
    TQTMCrashesLogBuffer::fill({'b'}, "", "two", 2);
    TQTMCrashesLogBuffer::fill({'c'}, "", "three", 3);

    crashes_log_buffer_save();
    EXPECT_TRUE(fs::is_fifo(logPath(0)));
    EXPECT_EQ(sonvale::readWholeFile(elsewhere), "kept");
    EXPECT_EQ(sonvale::readWholeFile(logPath(2)), "c");
}
