/*
 * Scans the text left to right for runs of ASCII digits. It takes the first four digits of the
 * first run that is exactly four long or is a compact date. The numeric form turns those digits
 * into an int.
 */
#include "platform/tqkit/TQKitDateYear.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int twoDigits(std::string_view text, size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// Whether a run of digits is a compact date: YYYYMM or YYYYMMDD with a month and day that exist.
bool isCompactDate(std::string_view run)
{
    if (run.size() != 6 && run.size() != 8)
        return false;
    const int month = twoDigits(run, 4);
    if (month < 1 || month > 12)
        return false;
    // The day is only checked to lie between 1 and 31, not against its month, so 20190231 still
    // yields 2019.
    return run.size() == 6 || (twoDigits(run, 6) >= 1 && twoDigits(run, 6) <= 31);
}

} // namespace

std::string TQKitYearOfDate(std::string_view date)
{
    for (size_t start = 0; start < date.size();) {
        size_t end = start;
        while (end < date.size() && isDigit(date[end]))
            ++end;
        const std::string_view run = date.substr(start, end - start);
        if (run.size() == 4 || isCompactDate(run))
            return std::string(run.substr(0, 4));
        // A non-digit moves the scan on by one; a run moves it past the run. So "12345-01" rejects
        // 12345 and 01 and gives empty.
        start = end == start ? end + 1 : end;
    }
    return {};
}

int TQKitYearNumberOfDate(std::string_view date)
{
    int year = 0;
    for (char c : TQKitYearOfDate(date))
        year = year * 10 + (c - '0');
    return year;
}
