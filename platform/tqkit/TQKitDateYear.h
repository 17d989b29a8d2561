#pragma once

// Reads the year of a date as tags hold it, for every place that needs one (the {{year}} key of
// names, sorting a playlist by year): "2019-05-03", "2019-05-03T07:00:00Z", "2019/05", "2019",
// "03/05/2019" and the compact "20190503" or "201905" all give "2019". The year is the first run of
// exactly four digits, or the first four of a compact date (six or eight digits whose month, and
// day, are ones a calendar has). Pure; any thread.

#include <string>
#include <string_view>

// The year's four digits, or empty when the text holds no year ("12345-01", "", "Live").
std::string TQKitYearOfDate(std::string_view date);

// The year as a number, 0 when the text holds none.
int TQKitYearNumberOfDate(std::string_view date);
