#include "platform/tqkit/TQKitDateYear.h"

#include <gtest/gtest.h>

namespace {

// Dates as taggers, players and databases write them; the names of files and the order of
// playlists both read their years here.
TEST(TQKitDateYearTest, ReadsTheYearOfEveryFormOfDate)
{
    const struct {
        const char* date;
        const char* year;
    } cases[] = {
        {"2019-05-03", "2019"},
        {"2019-05-03T07:00:00Z", "2019"},
        {"20190503", "2019"},          // compact: the basic form of ISO 8601
        {"201905", "2019"},
        {"2019", "2019"},
        {"2019/05", "2019"},
        {"03/05/2019", "2019"},
        {"May 3, 2019", "2019"},
        {"0999", "0999"},
        {"20191303", ""},              // no month 13: a number, not a date
        {"20190532", ""},
        {"12345-01", ""},
        {"1556841600", ""},            // seconds since 1970
        {"Live", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TQKitYearOfDate(c.date), c.year) << c.date;
        EXPECT_EQ(TQKitYearNumberOfDate(c.date), *c.year ? std::stoi(c.year) : 0) << c.date;
    }
}

} // namespace
