#include "engine/SpilledAudio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/TempHome.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;

std::vector<double> readAll(SpilledAudio& spill)
{
    std::vector<double> all, block;
    spill.rewind();
    for (bool end = false;;) {
        EXPECT_TRUE(spill.read(block, end).isOk());
        if (end)
            return all;
        all.insert(all.end(), block.begin(), block.end());
    }
}

// What 16- and 24-bit sources decode to comes back exactly, in blocks of its own size, as often
// as it is read, and nothing is left in the folder.
TEST(SpilledAudioTest, GivesBackWhatItKeptExactlyAndLeavesNoFile)
{
    test::TempDir folder;
    SpilledAudio spill(2);
    ASSERT_TRUE(spill.open(folder.path()));
    std::vector<double> kept;
    for (const int frames : {1152, 4096, 5000, 7}) {
        std::vector<double> block;
        for (int i = 0; i < frames * 2; ++i)
            block.push_back(i % 3 == 0 ? double(i % 32768 - 16384) / 32768.0 : double(i * 97 % 8388608) / 8388608.0 - 0.5);
        spill.add(block);
        kept.insert(kept.end(), block.begin(), block.end());
    }
    ASSERT_TRUE(spill.whole());
    EXPECT_EQ(spill.frames(), 1152 + 4096 + 5000 + 7);
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_EQ(readAll(spill), kept);
    EXPECT_DOUBLE_EQ(spill.fraction(), 1.0);
    EXPECT_EQ(readAll(spill), kept) << "read a second time";
}

// Audio a 32-bit float would round, audio past the bound of what may be kept, and a folder where
// no file can be made, leave nothing to read back: the passes decode the source again.
TEST(SpilledAudioTest, KeepsNothingItCannotGiveBackExactly)
{
    test::TempDir folder;
    SpilledAudio rounded(1);
    ASSERT_TRUE(rounded.open(folder.path()));
    rounded.add({0.25, -0.5});
    EXPECT_TRUE(rounded.whole());
    rounded.add({0.1});
    EXPECT_FALSE(rounded.whole());

    SpilledAudio bounded(1);
    ASSERT_TRUE(bounded.open(folder.path(), 16));
    bounded.add({0.25, -0.5, 0.75});
    EXPECT_TRUE(bounded.whole());
    bounded.add({0.25, -0.5});
    EXPECT_FALSE(bounded.whole()) << "past its bound";

    SpilledAudio nowhere(1);
    EXPECT_FALSE(nowhere.open(folder.path() / "missing"));
    EXPECT_FALSE(nowhere.whole());
}

} // namespace
} // namespace sonvale::engine
