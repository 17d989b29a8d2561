/*
 * Checks how TQKitPatternRenderPath turns a pattern and tag values into either a relative folder
 * path or a single file name, and how TQKitNameFilter cleans one name by itself. Each test sets
 * render options (folder mode, fallback name, byte limit), renders, and compares the result with
 * an expected string. Two local helpers, a UTF-8 walk and a split on "/", let the unusual-value
 * test check every level of a result on its own. That test then writes a real file under a
 * temporary folder and confirms through the file system that the file lands inside it.
 */
#include "platform/tqkit/TQKitNameFilter.h"
#include "platform/tqkit/TQKitPatternRenderer.h"
#include "platform/tqkit/TQKitUtf8.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Steps through the text one sequence at a time and treats a length of 0 from
// TQKitUtf8SequenceLength as a malformed sequence; an empty string counts as well formed because
// the loop never runs.
bool isWellFormedUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t length = TQKitUtf8SequenceLength(text.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Splits on every "/" and keeps empty pieces so callers can see empty levels: "a//b" gives {"a",
// "", "b"}, "/x" gives {"", "x"}, and "" gives {""}.
std::vector<std::string> levelsOf(const std::string& path)
{
    std::vector<std::string> levels;
    size_t start = 0;
    // The <= lets a trailing "/" yield a final empty piece, so "x/" gives {"x", ""} rather than
    // hiding the empty level.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        levels.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return levels;
}

// The cases show that key names match regardless of case ("Album" answers {{album}}, "trackNumber"
// answers {{tracknumber}}), that "3/12" renders as the track "03" padded to two digits unless a
// width follows the colon, and that a result with nothing in it becomes "Untitled".
TEST(TQKitPatternRendererTest, NamesFromTagsWithNumbersModifiersAndEmptyLevels)
{
    const TQKitTagValues tags = {{"artist", "Nora Vale"}, {"Album", "Northern Lights"},
                                 {"trackNumber", "3/12"}, {"title", "Morning Tide"}};
    struct Case {
        const char* pattern;
        bool folders;
        const char* expected;
    };
    const Case cases[] = {
        {"{{artist}}/{{album}}", true, "Nora Vale/Northern Lights"},
        {"{{artist}}/{{genre}}/{{album}}", true, "Nora Vale/Northern Lights"}, // no genre: no level
        {"{{tracknumber}} - {{title}}", false, "03 - Morning Tide"},
        {"{{trackNumber:3}} {{title}}", false, "003 Morning Tide"},
        {"{{trackNumber:1}} {{title}}", false, "3 Morning Tide"},
        {"{{artist}}/{{title}}", false, "Nora Vale-Morning Tide"}, // a file name has no levels
        {"{{artist}} - {{title}}{{spacing:underscores}}{{case:lower}}", false, "nora_vale_-_morning_tide"},
        {"{{genre}}", false, "Untitled"},
        {"{{genre}}", true, "Untitled"},
        {"", false, "Untitled"},
    };
    for (const Case& c : cases) {
        TQKitPatternRenderOptions options;
        options.folders = c.folders;
        EXPECT_EQ(TQKitPatternRenderPath(c.pattern, tags, options), c.expected) << c.pattern;
    }

    // A "/" inside a value becomes "-" instead of starting a new level, and a value of ".."
    // renders as nothing, so the album level disappears and only "AC-DC" remains.
    TQKitPatternRenderOptions folders;
    folders.folders = true;
    EXPECT_EQ(TQKitPatternRenderPath("{{artist}}/{{album}}", {{"artist", "AC/DC"}, {"album", ".."}}, folders),
              "AC-DC");

    // fallbackName decides what an empty result becomes: an empty fallback in folder mode comes
    // back empty, ".." as a file name fallback gives way to "Untitled", and an ordinary name such
    // as "track01" is used as given.
    TQKitPatternRenderOptions folderInDestination;
    folderInDestination.folders = true;
    folderInDestination.fallbackName = "";
    EXPECT_EQ(TQKitPatternRenderPath("{{genre}}", tags, folderInDestination), "");
    TQKitPatternRenderOptions fileWithoutFallback;
    fileWithoutFallback.fallbackName = "..";
    EXPECT_EQ(TQKitPatternRenderPath("{{genre}}", tags, fileWithoutFallback), "Untitled");
    TQKitPatternRenderOptions sourceName;
    sourceName.fallbackName = "track01";
    EXPECT_EQ(TQKitPatternRenderPath("{{genre}}", tags, sourceName), "track01");
}

// A key without a value takes the separator beside it along, so no name starts or ends with one
// or holds two in a row; other literal text stays.
TEST(TQKitPatternRendererTest, AnEmptyKeyDropsTheSeparatorBesideIt)
{
    const TQKitTagValues tags = {{"artist", "Nora Vale"}, {"title", "Morning Tide"}, {"year", "1999"}};
    // Values of dots and spaces alone name nothing: names lose them, and so the text beside them.
    const TQKitTagValues blank = {{"trackNumber", "1"}, {"title", ".."}, {"artist", "  "}, {"album", ". ."}};
    // Each case holds its tag set by reference so that it can draw on either tags or blank; both
    // outlive the loop.
    const struct {
        const TQKitTagValues& tags;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {tags, "{{trackNumber}} - {{title}}", "Morning Tide"},
        {tags, "{{title}} - {{trackNumber}}", "Morning Tide"},
        {tags, "{{artist}} - {{album}} - {{title}}", "Nora Vale - Morning Tide"},
        {tags, "{{trackNumber}}-{{discNumber}}-{{title}}", "Morning Tide"},
        {tags, "{{trackNumber}}. {{title}}", "Morning Tide"},
        {tags, "{{album}}_{{title}}{{spacing:underscores}}", "Morning_Tide"},
        {tags, "{{title}} ({{year}})", "Morning Tide (1999)"},
        {tags, "{{title}} (Live {{album}})", "Morning Tide (Live )"}, // not a separator: kept as written
        {tags, "- {{title}} -", "Morning Tide"},
        {tags, "{{title}} [{{album}}]", "Morning Tide"},
        {tags, "[{{album}}] {{title}}", "Morning Tide"},
        {tags, "{{title}} ({{album}}) - {{artist}}", "Morning Tide - Nora Vale"},
        {tags, "{{artist}} - [{{album}}] - {{title}}", "Nora Vale - Morning Tide"},
        {tags, "{{title}} ({{year}}) [{{album}}]", "Morning Tide (1999)"},
        {blank, "{{trackNumber}} - {{title}}", "01"},
        {blank, "{{trackNumber}} - {{title}} - {{album}}", "01"},
        {blank, "{{artist}}_{{trackNumber}}", "01"},
        {blank, "{{artist}}-{{trackNumber}}", "01"},
        {blank, "{{title}} [{{artist}}]", "Untitled"},
    };
    // In the blank set only the track number renders, as "01", so every separator next to the
    // other keys goes; when nothing renders at all, as in the last case, the fallback "Untitled"
    // is used.
    for (const auto& c : cases)
        EXPECT_EQ(TQKitPatternRenderPath(c.pattern, c.tags), c.expected) << c.pattern;

    // Each level is trimmed separately: the middle level loses " - " along with the missing album,
    // and the last loses its space along with the missing track number, which leaves three levels.
    TQKitPatternRenderOptions folders;
    folders.folders = true;
    EXPECT_EQ(TQKitPatternRenderPath("{{artist}}/{{year}} - {{album}}/{{trackNumber}} {{title}}", tags, folders),
              "Nora Vale/1999/Morning Tide");
}

// The year key renders the year of whatever date the tags hold.
TEST(TQKitPatternRendererTest, TheYearKeyRendersTheYearOfADate)
{
    TQKitPatternRenderOptions folders;
    folders.folders = true;
    // ISO, slash and compact dates all render as 2019; "12345-01" is treated as holding no year
    // and is kept as written, and an empty date drops out together with its " - ".
    const struct {
        const char* date;
        const char* expected;
    } cases[] = {
        {"2019-05-03", "Nora Vale/2019 - Paper Boats"},
        {"2019-05-03T07:00:00Z", "Nora Vale/2019 - Paper Boats"},
        {"2019", "Nora Vale/2019 - Paper Boats"},
        {"03/05/2019", "Nora Vale/2019 - Paper Boats"},
        {"20190503", "Nora Vale/2019 - Paper Boats"},
        {"2019/05", "Nora Vale/2019 - Paper Boats"},
        {"12345-01", "Nora Vale/12345-01 - Paper Boats"}, // no year in it: kept as it is
        {"", "Nora Vale/Paper Boats"},
    };
    for (const auto& c : cases) {
        const TQKitTagValues tags = {{"artist", "Nora Vale"}, {"album", "Paper Boats"}, {"year", c.date}};
        EXPECT_EQ(TQKitPatternRenderPath("{{artist}}/{{year}} - {{album}}", tags, folders), c.expected) << c.date;
    }
}

// A "/" in a file name pattern goes with an empty key like any separator, and the spacing
// modifiers also apply to the "_" that stands for a character no name may hold.
TEST(TQKitPatternRendererTest, FileNameSeparatorsAndSpacingCoverWhatTheFilterPutsIn)
{
    const TQKitTagValues onlyTitle = {{"title", "Only Title"}};
    // ":" and "?" become "_" first, so "Side:A?" renders as "Side_A_"; spaces mode turns those
    // into blanks and trims the one at the end, giving "Side A".
    const TQKitTagValues marked = {{"artist", "Nora Vale"}, {"title", "Side:A?"}};
    const struct {
        const TQKitTagValues& tags;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {onlyTitle, "{{artist}}/{{title}}", "Only Title"},
        {onlyTitle, "{{title}}/{{artist}}", "Only Title"},
        {marked, "{{artist}} - {{title}}", "Nora Vale - Side_A_"},
        {marked, "{{artist}} - {{title}}{{spacing:spaces}}", "Nora Vale - Side A"},
        {marked, "{{artist}} - {{title}}{{spacing:underscores}}", "Nora_Vale_-_Side_A_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQKitPatternRenderPath(c.pattern, c.tags), c.expected) << c.pattern;
}

TEST(TQKitPatternRendererTest, HostileTagValuesStayInsideTheDestination)
{
    sonvale::test::TempDir destination;
    // 300 single-byte characters run past kTQKitNameMaxBytes, so the byte limit must cut the name.
    const std::string longName(300, 'x');
    std::string longAccented;
    // 300 two-byte "é" fill 600 bytes, so a cut at an odd byte count would split a sequence and
    // fail the UTF-8 check.
    while (longAccented.size() < 600)
        longAccented += "é";
    const std::string hostile[] = {
        "../../etc",
        "a/b",
        std::string("\0", 1),
        std::string("evil\0/../../x", 13),
        "..",
        ".",
        "/",
        "/etc/passwd",
        ".hidden",
        "line\nbreak\ttab\x7F\xC2\x85",
        "\xFF\xFE bad bytes",
        longName,
        longAccented,
        "   ",
        "CON:*?\"<>|\\",
    };
    const char* patterns[] = {"{{artist}}/{{album}}", "{{artist}}", "{{album}}/../{{artist}}",
                              "../{{artist}}", "/{{artist}}/"};
    const std::string extension = ".m4a";
    int made = 0;
    for (const std::string& value : hostile) {
        for (const char* pattern : patterns) {
            for (const bool folders : {true, false}) {
                // Because the range-for refers into the array, &value - hostile is the index of
                // the current value.
                SCOPED_TRACE(std::string(pattern) + (folders ? " (folders)" : " (file)") + " value #" +
                             std::to_string(&value - hostile));
                TQKitPatternRenderOptions options;
                options.folders = folders;
                // A file name keeps room for ".m4a" so that the name plus its extension still fits
                // kTQKitNameMaxBytes, while each folder level may use the whole limit.
                options.maxNameBytes = folders ? kTQKitNameMaxBytes : kTQKitNameMaxBytes - extension.size();
                const std::string path =
                    TQKitPatternRenderPath(pattern, {{"artist", value}, {"album", value}}, options);

                // ASSERT ends the test on an empty path, because the file built from it below
                // would not land where the checks expect.
                ASSERT_FALSE(path.empty());
                EXPECT_NE(path.front(), '/');
                EXPECT_TRUE(isWellFormedUtf8(path));
                for (const char c : path)
                    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
                const std::vector<std::string> levels = levelsOf(path);
                if (!folders) {
                    EXPECT_EQ(levels.size(), 1u);
                }
                for (const std::string& level : levels) {
                    EXPECT_FALSE(level.empty());
                    EXPECT_NE(level.front(), '.');
                    EXPECT_LE(level.size(), options.maxNameBytes);
                }

                // The real file system agrees: the result lands inside the destination (a folder
                // pattern names the folder the result file goes into).
                const fs::path result = folders ? destination.path() / path / ("result" + extension)
                                                : destination.path() / (path + extension);
                fs::create_directories(result.parent_path());
                std::ofstream(result) << "audio";
                ASSERT_TRUE(fs::exists(result)) << path;
                // canonical resolves ".." and symlinks, so the prefix check compares where the
                // file really is; rfind at position 0 tests a prefix, and the appended "/" stops a
                // sibling whose name merely begins with the root's name from passing.
                const fs::path canonical = fs::canonical(result);
                const fs::path root = fs::canonical(destination.path());
                EXPECT_EQ(canonical.string().rfind(root.string() + "/", 0), 0u) << canonical;
                ++made;
            }
        }
    }
    // 15 values, 5 patterns and 2 modes make 150 renders; because an ASSERT failure leaves the
    // loop early, the count shows that every combination reached the end.
    EXPECT_EQ(made, 150);
}

// The second argument is 0 in every case; a limit of 0 applies a default under which the 300-byte
// accented string keeps 254 bytes, while a limit of 3 cuts "abcdef" to "abc".
TEST(TQKitPatternRendererTest, NameFilterMakesOneSafeName)
{
    struct Case {
        std::string in;
        size_t maxBytes;
        std::string out;
    };
    // Two-byte "é" repeated means any cut at an odd byte count would fall inside a sequence.
    std::string accented;
    while (accented.size() < 300)
        accented += "é";
    const Case cases[] = {
        {"AC/DC", 0, "AC-DC"},
        {"  ..name.. ", 0, "name"},
        {"..", 0, ""},
        {"What? Yes: \"now\"", 0, "What_ Yes_ _now_"},
        {std::string("a\0b", 3), 0, "a b"},
        {"tab\there", 0, "tab here"},
        {"Café", 0, "Café"},
        {"\xC3", 0, "_"},
        {accented, 0, accented.substr(0, 254)},   // cut before a split "é"
        {"abcdef", 3, "abc"},
        {"ab cdef", 3, "ab"},                       // no trailing blank after the cut
        // Invisible characters that make two names look alike are dropped; line separators break.
        {"Side\u2028A\u2029B", 0, "Side A B"},
        {"Fan\u00ADtasy", 0, "Fantasy"},
        {"\u115F\u1160\u3164\uFFA0Song", 0, "Song"},
        {"Song\U000E0041\U000E0042\U000E007F", 0, "Song"},
        {"Cafe\u034F\u0301", 0, "Cafe\u0301"},
        {"\U000E0100 stays", 0, "\U000E0100 stays"}, // a variation selector, not a tag character
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQKitNameFilter(c.in, 0, c.maxBytes), c.out) << c.in;
}

} // namespace
