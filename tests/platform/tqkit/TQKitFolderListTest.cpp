/*
 * Tests TQKitFolderList, an ordered list of folder paths with a selected index, and its saving
 * through the settings store. AddRecent puts a path at the front, moves an equal path there
 * instead of adding it twice, and drops the oldest beyond the given capacity. Paths compare with
 * case. Save and Load round-trip paths and selection under a section name, and a name that is not
 * UTF-8 is stored as a file URL.
 */
#include "platform/tqkit/TQKitFolderList.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQKitSettingsStore.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the paths in list order so a whole list compares in one expectation.
std::vector<std::string> pathsOf(const TQKitFolderList& list)
{
    std::vector<std::string> paths;
    for (size_t i = 0; i < list.size(); ++i)
        paths.emplace_back(list.at(i)->path);
    return paths;
}

TEST(TQKitFolderListTest, RecentFoldersComeFirstOnceEachUpToTheCapacity)
{
    TQKitFolderList list;
    for (const char* folder : {"/a", "/b", "/c", "/b"})
        ASSERT_TRUE(list.AddRecent(folder, 3));
    // "/b" added again moves to the front instead of appearing twice, and the newest entry is
    // selected.
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"/b", "/c", "/a"}));
    EXPECT_EQ(list.SelectedIndex(), 0);
    ASSERT_TRUE(list.AddRecent("/d", 3));
    // With capacity 3, adding "/d" drops "/a", the oldest.
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"/d", "/b", "/c"}));
}

TEST(TQKitFolderListTest, FoldersDifferingOnlyInCaseAreDifferentFolders)
{
    TQKitFolderList list;
    list.Add("/Music/Sonvale");
    list.Add("/music/sonvale");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.Find("/MUSIC/SONVALE"), nullptr);
}

TEST(TQKitFolderListTest, APathLongerThanAnEntryHoldsIsRefusedWhole)
{
    TQKitFolderList list;
    // "/" plus substr(1) keeps the lengths at kPathCapacity − 1 and kPathCapacity: the first fits,
    // the second is refused by both AddRecent and Add instead of being cut short.
    const std::string longest(TQKitFolderItem::kPathCapacity - 1, 'x');
    const std::string tooLong(TQKitFolderItem::kPathCapacity, 'x');
    EXPECT_TRUE(list.AddRecent("/" + longest.substr(1), 15));
    EXPECT_FALSE(list.AddRecent("/" + tooLong.substr(1), 15));
    EXPECT_EQ(list.Add("/" + tooLong.substr(1)), nullptr);
    ASSERT_EQ(list.size(), 1u);
    std::string resolved;
    ASSERT_TRUE(list.at(0)->ResolvePath(resolved));
    EXPECT_EQ(resolved.size(), longest.size());
}

TEST(TQKitFolderListTest, SavedListLoadsBackWithItsSelection)
{
    sonvale::test::TempHome home;
    TQKitFolderList list;
    list.AddRecent("/one", 15);
    list.AddRecent("/two", 15);
    list.AddRecent("/three", 15);
    list.Select(2);
    list.Save("TQControlPathPicker");

    TQKitFolderList loaded;
    loaded.Load("TQControlPathPicker");
    loaded.TidyAfterLoad();
    // AddRecent put the last folder first, so index 2 is "/one" and the selection survives the
    // round trip.
    EXPECT_EQ(pathsOf(loaded), (std::vector<std::string>{"/three", "/two", "/one"}));
    EXPECT_EQ(loaded.SelectedIndex(), 2);

    // A shorter list leaves no stale entries behind.
    loaded.clear();
    loaded.AddRecent("/only", 15);
    // Saving one entry over three must leave no Folder1 or Folder2 behind in the store.
    loaded.Save("TQControlPathPicker");
    TQKitFolderList again;
    again.Load("TQControlPathPicker");
    EXPECT_EQ(pathsOf(again), std::vector<std::string>{"/only"});
}

// The settings file holds UTF-8 text: a Latin-1 folder is written as its file URL and read back as
// its bytes by a store that opens the file afresh, while a UTF-8 path, as earlier versions stored
// every folder, is written and read as it is.
TEST(TQKitFolderListTest, AFolderWhoseNameIsNotUtf8OutlivesTheSettingsFile)
{
    sonvale::test::TempHome home;
    TQKitFolderList list;
    list.AddRecent("/music/Caf\xe9 50%", 15);
    list.AddRecent("/musique/\xc3\xa9t\xc3\xa9", 15);
    list.Save("TQControlPathPicker");

    TQKitSettingsStore reopened(TQKitSettingsStore::shared()->file());
    using Kind = TQKitSettingsStore::Kind;
    // Folder0 is the most recent folder; the UTF-8 path is stored as it is, while the other
    // becomes a file URL with its space and '%' escaped as %20 and %25.
    EXPECT_EQ(reopened.value(Kind::Text, "TQControlPathPicker", "Folder0"), "/musique/\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(reopened.value(Kind::Text, "TQControlPathPicker", "Folder1"), "file:///music/Caf%E9%2050%25");

    TQKitFolderList loaded;
    loaded.Load("TQControlPathPicker");
    EXPECT_EQ(pathsOf(loaded), (std::vector<std::string>{"/musique/\xc3\xa9t\xc3\xa9", "/music/Caf\xe9 50%"}));
}

} // namespace
