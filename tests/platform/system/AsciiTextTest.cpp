#include "platform/system/AsciiText.h"

#include <gtest/gtest.h>

#include <string>

namespace sonvale::ascii {
namespace {

// Only the 26 letters change case; the letters of UTF-8 text, whose bytes are past ASCII, and
// the bytes around 'A'-'Z' and 'a'-'z' stay as they are.
TEST(AsciiTextTest, ChangesTheCaseOfAsciiLettersAlone)
{
    EXPECT_EQ(toLower("TRACK.AIFF"), "track.aiff");
    EXPECT_EQ(toUpper("sigkill"), "SIGKILL");
    EXPECT_EQ(toLower("@[`{ÀÉÎ İ"), "@[`{ÀÉÎ İ");
    EXPECT_EQ(toUpper("@[`{àéî ı"), "@[`{àéî ı");
    EXPECT_EQ(toLower(std::string("\xC9\x49\xFF", 3)), std::string("\xC9\x69\xFF", 3));
}

TEST(AsciiTextTest, ComparesIgnoringCaseWithBytesPastAsciiLast)
{
    struct Case {
        std::string_view a, b;
        int order;
    };
    for (const Case& c : {Case{"Content-Type", "content-type", 0}, Case{"", "", 0}, Case{"abc", "ABD", -1},
                          Case{"ab", "ABC", -1}, Case{"Z", "a", 1}, Case{"z", "\xC3\xA9", -1}, Case{"_", "a", -1}}) {
        EXPECT_EQ(compareIgnoringCase(c.a, c.b), c.order) << c.a << " | " << c.b;
        EXPECT_EQ(compareIgnoringCase(c.b, c.a), -c.order) << c.b << " | " << c.a;
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.order == 0) << c.a << " | " << c.b;
    }
    EXPECT_TRUE(startsWithIgnoringCase("Text/HTML; charset=utf-8", "text/html"));
    EXPECT_FALSE(startsWithIgnoringCase("text/htm", "text/html"));
}

TEST(AsciiTextTest, TrimsAsciiSpaceAtBothEndsOnly)
{
    EXPECT_EQ(trimmed(" \t\r\n\v\fA  B\t\n"), "A  B");
    EXPECT_EQ(trimmed(" \t \n"), "");
    EXPECT_EQ(trimmed(""), "");
    EXPECT_EQ(trimmed("x"), "x");
    // A no-break space is not ASCII space: it belongs to the text.
    EXPECT_EQ(trimmed("\xC2\xA0name\xC2\xA0 "), "\xC2\xA0name\xC2\xA0");
}

// Bytes past ASCII, which a Latin-1 locale would call letters or spaces, belong to no class.
TEST(AsciiTextTest, ClassifiesNoBytePastAscii)
{
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const char c = char(byte);
        EXPECT_FALSE(isAlpha(c) || isDigit(c) || isAlnum(c) || isSpace(c)) << byte;
    }
    EXPECT_TRUE(isAlpha('q') && isAlpha('Q') && isDigit('7') && isAlnum('7') && isSpace('\v'));
    EXPECT_FALSE(isAlpha('_') || isDigit('a') || isAlnum('-') || isSpace('\0'));
}

} // namespace
} // namespace sonvale::ascii
