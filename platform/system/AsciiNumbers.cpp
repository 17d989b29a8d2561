#include "platform/system/AsciiNumbers.h"

#include "platform/system/AsciiText.h"

#include <charconv>
#include <system_error>

namespace sonvale::ascii {

std::optional<double> leadingNumber(std::string_view text)
{
    text = trimmed(text);
    // from_chars takes a '-' but no '+'; "+-1" stays refused.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

std::string fixedText(double value, int decimals)
{
    char text[400]; // the longest fixed double, -1.8e308 written out, with room for the decimals
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string();
}

} // namespace sonvale::ascii
