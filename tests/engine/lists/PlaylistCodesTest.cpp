/*
 * Pins the mappings between pop-up menu indexes and stored codes for playlist type and sort order,
 * both ways. It also covers how out-of-range indexes and unknown codes fall back, and the playlist
 * kind and sort key a code selects.
 */
#include "engine/lists/PlaylistCodes.h"

#include <gtest/gtest.h>

using namespace sonvale::lists;

TEST(PlaylistCodesTest, PlaylistTypePopUpsMapIndexesAndCodes)
{
    // Index 0 and every out-of-range index, -1 and 5 alike, give code 16. Unknown codes such as 0
    // and 77 map back to index 0.
    const std::pair<int, int> settingsIndexToCode[] = {
        {-1, 16}, {0, 16}, {1, 128}, {2, 32}, {3, 8}, {4, 64}, {5, 16}};
    for (const auto& [index, code] : settingsIndexToCode)
        EXPECT_EQ(indexToPlaylistType(index), code) << index;
    const std::pair<int, int> settingsCodeToIndex[] = {
        {16, 0}, {128, 1}, {32, 2}, {8, 3}, {64, 4}, {0, 0}, {77, 0}};
    for (const auto& [code, index] : settingsCodeToIndex)
        EXPECT_EQ(playlistTypeToIndex(code), index) << code;

    // This pop-up has an extra first item, index 0 with code 0, so every other index is one higher
    // than in the settings list. An unknown code selects index 1.
    const std::pair<int, int> generalIndexToCode[] = {
        {0, 0}, {1, 16}, {2, 128}, {3, 32}, {4, 8}, {5, 64}, {6, 16}};
    for (const auto& [index, code] : generalIndexToCode)
        EXPECT_EQ(indexToAcceptedPlaylistType(index), code) << index;
    const std::pair<int, int> generalCodeToIndex[] = {
        {0, 0}, {16, 1}, {128, 2}, {32, 3}, {8, 4}, {64, 5}, {77, 1}};
    for (const auto& [code, index] : generalCodeToIndex)
        EXPECT_EQ(acceptedPlaylistTypeToIndex(code), index) << code;

    EXPECT_EQ(playlistKindForType(8), PlaylistKind::Xspf);
    EXPECT_EQ(playlistKindForType(77), PlaylistKind::M3u8);

    // Code 0 keeps a Pls source as Pls but turns an Asx source into M3u8. A non-zero code decides
    // the kind whatever the source was.
    EXPECT_EQ(convertedPlaylistKind(0, PlaylistKind::Pls), PlaylistKind::Pls);
    EXPECT_EQ(convertedPlaylistKind(0, PlaylistKind::Asx), PlaylistKind::M3u8);
    EXPECT_EQ(convertedPlaylistKind(64, PlaylistKind::Pls), PlaylistKind::Wpl);
}

TEST(PlaylistCodesTest, SortPopUpMapsIndexesAndCodes)
{
    // Indexes 1 and 2 both give code 2, and 12 and 13 both give code 12. Codes 10 and 11 sit at
    // swapped indexes.
    const int indexToCode[] = {1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12, 12};
    for (int index = 0; index < 14; ++index)
        EXPECT_EQ(indexToSortingOrder(index), indexToCode[index]) << index;
    EXPECT_EQ(indexToSortingOrder(14), 1);
    EXPECT_EQ(indexToSortingOrder(-3), 1);

    // Code 2 returns index 2 and code 12 returns index 13. 0x105 returns the same index as 5, and
    // 0x10C the same as 12, which shows that the extra high bit does not change the index.
    const std::pair<int, int> codeToIndex[] = {
        {1, 0}, {2, 2}, {3, 3}, {9, 9}, {10, 11}, {11, 10}, {12, 13}, {0, 0}, {13, 0},
        {0x105, 5}, {0x10C, 13}};
    for (const auto& [code, index] : codeToIndex)
        EXPECT_EQ(sortingOrderToIndex(code), index) << code;

    EXPECT_EQ(playlistSortKey(0x105), PlaylistSortKey::AlbumArtist);
    EXPECT_TRUE(isDescending(0x105));
    // Code 0 and unknown codes both fall back to conversion order.
    EXPECT_EQ(playlistSortKey(0), PlaylistSortKey::ConversionOrder);
    EXPECT_EQ(playlistSortKey(99), PlaylistSortKey::ConversionOrder);
}
