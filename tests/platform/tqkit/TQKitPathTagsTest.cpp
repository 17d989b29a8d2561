/*
 * Tests TQKitPathTagsRead, which guesses tags from a file's path, and TQKitPathTagsFill, which
 * adds those guesses to a tag map. The file name yields disc, track, artist and title, and folders
 * below the base folder add artist, album, year and disc. The user's patterns, a list for folders
 * and a list for file names, are matched against the path. Numbers lose their leading zeros and
 * names are trimmed.
 */
#include "platform/tqkit/TQKitPathTags.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* path;
    TQKitTagValues expected;
};

// Reads every case with the same base folder and patterns, and reports the path of any case that
// fails.
void expectReadings(const Case* begin, const Case* end, std::string_view baseFolder,
                    const TQKitPathTagsPatterns& patterns = {})
{
    for (const Case* c = begin; c != end; ++c)
        EXPECT_EQ(TQKitPathTagsRead(c->path, baseFolder, patterns), c->expected) << c->path;
}

} // namespace

TEST(TQKitPathTagsTest, ReadsTheUsualFileNames)
{
    // Leading zeros go ("007" gives 7), "1-07" is disc then track, only the first " - " separates
    // artist from title, and a title left as "-" after trimming is kept.
    const Case cases[] = {
        {"03 - Morning Tide.flac", {{"trackNumber", "3"}, {"title", "Morning Tide"}}},
        {"3. Morning Tide.mp3", {{"trackNumber", "3"}, {"title", "Morning Tide"}}},
        {"007 Morning Tide.m4a", {{"trackNumber", "7"}, {"title", "Morning Tide"}}},
        {"12-Morning Tide.wav", {{"trackNumber", "12"}, {"title", "Morning Tide"}}},
        {"Nora Vale - Morning Tide.flac", {{"artist", "Nora Vale"}, {"title", "Morning Tide"}}},
        {"Nora Vale - Morning Tide - Live.flac", {{"artist", "Nora Vale"}, {"title", "Morning Tide - Live"}}},
        {"07 - Mira Holt - Low Tide.flac", {{"trackNumber", "7"}, {"artist", "Mira Holt"}, {"title", "Low Tide"}}},
        // A disc number before the track's, as multi-disc albums are named.
        {"1-07 - Morning Tide.flac", {{"discNumber", "1"}, {"trackNumber", "7"}, {"title", "Morning Tide"}}},
        {"2-03 Morning Tide.flac", {{"discNumber", "2"}, {"trackNumber", "3"}, {"title", "Morning Tide"}}},
        {"2-11 - Mira Holt - Low Tide.flac",
         {{"discNumber", "2"}, {"trackNumber", "11"}, {"artist", "Mira Holt"}, {"title", "Low Tide"}}},
        {"Morning Tide.flac", {{"title", "Morning Tide"}}},
        {"Morning.Tide.flac", {{"title", "Morning.Tide"}}},
        {"  - .flac", {{"title", "-"}}},
        {"", {}},
    };
    expectReadings(std::begin(cases), std::end(cases), "");
}

TEST(TQKitPathTagsTest, ReadsFoldersBelowTheBaseOnly)
{
    // With the base "/music/", a "2024 - " prefix on the album folder becomes the year, "CD2" the
    // disc number, and "Artist - Album" in one folder gives both; a path with ".." gets only its
    // title, while a path outside the base still gets artist and album from its last two folders.
    const Case cases[] = {
        {"/music/Nora Vale/Northern Lights/03 - Morning Tide.flac",
         {{"artist", "Nora Vale"}, {"album", "Northern Lights"}, {"trackNumber", "3"}, {"title", "Morning Tide"}}},
        {"/music/Nora Vale/2024 - Northern Lights/Morning Tide.flac",
         {{"artist", "Nora Vale"}, {"year", "2024"}, {"album", "Northern Lights"}, {"title", "Morning Tide"}}},
        {"/music/Nora Vale - Northern Lights/Morning Tide.flac",
         {{"artist", "Nora Vale"}, {"album", "Northern Lights"}, {"title", "Morning Tide"}}},
        {"/music/Nora Vale/Northern Lights/CD2/01 Morning Tide.flac",
         {{"artist", "Nora Vale"}, {"album", "Northern Lights"}, {"discNumber", "2"}, {"trackNumber", "1"},
          {"title", "Morning Tide"}}},
        // The file name's artist stands; the folders add only what it lacks.
        {"/music/Someone/Northern Lights/Nora Vale - Morning Tide.flac",
         {{"artist", "Nora Vale"}, {"album", "Northern Lights"}, {"title", "Morning Tide"}}},
        // One level below the base is too little for "Artist/Album": the folder alone is the album.
        {"/music/Northern Lights/Morning Tide.flac", {{"album", "Northern Lights"}, {"title", "Morning Tide"}}},
        {"/music/../Nora Vale/Northern Lights/Morning Tide.flac", {{"title", "Morning Tide"}}},
        {"/elsewhere/Nora Vale/Northern Lights/Morning Tide.flac",
         {{"artist", "Nora Vale"}, {"album", "Northern Lights"}, {"title", "Morning Tide"}}},
    };
    expectReadings(std::begin(cases), std::end(cases), "/music/");
}

TEST(TQKitPathTagsTest, ReadsTheUsersOwnPatternsBackwards)
{
    // trackNumber:3 reads a three-digit number, so "005" gives 5, and spacing:underscores turns
    // underscores back into spaces.
    const TQKitPathTagsPatterns patterns{
        {"{{genre}}/{{albumArtist}}/{{album}}"},
        {"{{discNumber}}-{{trackNumber:3}} {{title}}", "{{artist}} - {{title}}{{spacing:underscores}}",
         "{{ARTIST}} - {{title}}"},
    };
    const Case cases[] = {
        {"/m/Ambient/Nora Vale/Northern Lights/1-005 Morning Tide.flac",
         {{"genre", "Ambient"}, {"albumArtist", "Nora Vale"}, {"album", "Northern Lights"}, {"discNumber", "1"},
          {"trackNumber", "5"}, {"title", "Morning Tide"}}},
        {"Nora_Vale_-_Morning_Tide.flac", {{"artist", "Nora Vale"}, {"title", "Morning Tide"}}},
        // A track number explains more of "01 - ..." than an artist called "01" would.
        {"01 - Morning Tide.flac", {{"trackNumber", "1"}, {"title", "Morning Tide"}}},
    };
    // The base has no trailing slash here, unlike "/music/" above.
    expectReadings(std::begin(cases), std::end(cases), "/m", patterns);
}

TEST(TQKitPathTagsTest, FillsOnlyTagsThatAreMissing)
{
    // Keys compare without case: "Title" blocks a guessed title, while "ARTIST" holding only a
    // space counts as missing and is replaced by an "artist" entry.
    TQKitTagValues tags{{"Title", "Real Title"}, {"ARTIST", " "}, {"comment", "kept"}};

    const size_t added = TQKitPathTagsFill(tags, "/m/Nora Vale/Northern Lights/04 - Guessed Title.flac", "/m", {});

    // Three added: artist, album and trackNumber.
    EXPECT_EQ(added, 3u);
    const TQKitTagValues expected{{"Title", "Real Title"}, {"artist", "Nora Vale"}, {"album", "Northern Lights"},
                                  {"trackNumber", "4"}, {"comment", "kept"}};
    EXPECT_EQ(tags, expected);
    // A second fill finds nothing missing, so it adds nothing.
    EXPECT_EQ(TQKitPathTagsFill(tags, "/m/Nora Vale/Northern Lights/04 - Guessed Title.flac", "/m", {}), 0u);
}

TEST(TQKitPathTagsTest, StaysWithinBoundsOnNamesBuiltToDefeatIt)
{
    // 80 repeats of "1 - " give many ways to split the name among the seven fields of the pattern.
    std::string name;
    for (int i = 0; i < 80; ++i)
        name += "1 - ";
    const TQKitPathTagsPatterns patterns{
        {}, {"{{artist}} - {{album}} - {{title}} - {{genre}} - {{composer}} - {{comment}} - {{grouping}}"}};

    const TQKitTagValues tags = TQKitPathTagsRead(name + "x.flac", "", patterns);

    // The earlier fields take the shortest match, so artist is "1"; grouping, after six separators
    // of 4 characters, takes the rest, name.substr(24) plus "x".
    EXPECT_EQ(tags.at("artist"), "1");
    EXPECT_EQ(tags.at("grouping"), name.substr(6 * 4) + "x");
    // A 5000-character name gives no tags at all, not even a title.
    EXPECT_EQ(TQKitPathTagsRead(std::string(5000, 'a') + ".flac", "", patterns), TQKitTagValues{});
}
