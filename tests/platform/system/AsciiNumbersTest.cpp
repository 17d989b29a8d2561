/*
 * Checks, under a numeric locale whose decimal point is a comma, that leadingNumber reads a number
 * written with a point at the start of a text and that fixedText writes one with a point. The
 * fixture switches the locale for each test and fails at setup if it cannot.
 */
#include "platform/system/AsciiNumbers.h"
#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

namespace sonvale::ascii {
namespace {

// Under a locale whose decimal point is a comma, as the application may run.
class AsciiNumbersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(german_.active()) << "localedef could not make de_DE.UTF-8"; }

    test::ScopedNumericLocale german_{"de_DE.UTF-8"};
};

TEST_F(AsciiNumbersTest, ReadsTheNumberAtTheStartWithAPoint)
{
    struct Case {
        std::string_view text;
        std::optional<double> number;
    };
    // Leading white space is skipped and reading stops at the first byte that cannot go on with
    // the number, so "0,5" gives 0 and "215.4,Artist - Title" gives 215.4. An overflow such as
    // "1e999" gives no number, while "1e97" is read.
    for (const Case& c : {Case{" 0.250", 0.25}, Case{"215.4,Artist - Title", 215.4}, Case{"-1", -1.0},
                          Case{"+3.5", 3.5}, Case{"1e97", 1e97}, Case{"\t12 ", 12.0}, Case{"0,5", 0.0},
                          Case{"", std::nullopt}, Case{"  ", std::nullopt}, Case{"abc", std::nullopt},
                          Case{"+-1", std::nullopt}, Case{".", std::nullopt}, Case{"1e999", std::nullopt}})
        EXPECT_EQ(leadingNumber(c.text), c.number) << c.text;
    EXPECT_TRUE(std::isinf(*leadingNumber("inf")));
}

TEST_F(AsciiNumbersTest, WritesFixedDecimalsWithAPoint)
{
    EXPECT_EQ(fixedText(0.5, 3), "0.500");
    EXPECT_EQ(fixedText(0.9996, 3), "1.000");
    EXPECT_EQ(fixedText(-12.25, 1), "-12.2"); // to nearest, a tie to even
    EXPECT_EQ(fixedText(215.4, 0), "215");
    // 1e300 with two decimals has 301 digits, a point and two more digits: 304 characters, so no
    // fixed-size buffer may cut the text short.
    EXPECT_EQ(fixedText(1e300, 2).size(), 304u);
}

} // namespace
} // namespace sonvale::ascii
