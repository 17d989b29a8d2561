#pragma once

#include <optional>
#include <string>
#include <string_view>

// Machine numbers (the conversion service's reports, playlist durations, the answers of web
// services, the music library's fields) read and written with '.' for the decimal point under
// every locale. The C library's strtod and printf follow LC_NUMERIC, which the application object
// sets from the environment: under de_DE.UTF-8 strtod reads "0.500" as 0 and printf writes 0.5 as
// "0,500". Pure; any thread.
namespace sonvale::ascii {

// The decimal number at the start of `text`, after any ASCII space and an optional sign ("215.4",
// "-1", "+3", "1e97", "inf"); what follows it is ignored. Nullopt when `text` starts with no
// number or the number lies beyond a double's range.
std::optional<double> leadingNumber(std::string_view text);

// `value` with `decimals` digits after a '.', rounded to nearest ("0.500").
std::string fixedText(double value, int decimals);

} // namespace sonvale::ascii
