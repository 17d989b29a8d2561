/*
 * Case mapping, character classes, case-blind comparison and trimming over bytes only: case-blind
 * comparison folds each byte through toLower, and bytes past ASCII keep their own values
 * throughout.
 */
#include "platform/system/AsciiText.h"

#include <algorithm>

namespace sonvale::ascii {
namespace {

// Compared as unsigned bytes, so that bytes past ASCII sort after it.
unsigned char folded(char c)
{
    // As unsigned bytes, 0x80 and above compare as 128 to 255, after 'z', instead of as negative
    // chars.
    return static_cast<unsigned char>(toLower(c));
}

} // namespace

char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char toUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string toLower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) { return toLower(c); });
    return out;
}

std::string toUpper(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) { return toUpper(c); });
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Different lengths are unequal without scanning any bytes.
    return a.size() == b.size() && compareIgnoringCase(a, b) == 0;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix fails the size check.
    return equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

int compareIgnoringCase(std::string_view a, std::string_view b)
{
    // The first position where the folded bytes differ.
    const auto [endA, endB] = std::ranges::mismatch(a, b, {}, folded, folded);
    // Both iterators inside their views: that byte decides. Otherwise one view is a prefix of the
    // other, and the shorter sorts first: "ab" against "ABC" gives -1.
    if (endA != a.end() && endB != b.end())
        return folded(*endA) < folded(*endB) ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(char c)
{
    return isAlpha(c) || isDigit(c);
}

bool isSpace(char c)
{
    // '\t' to '\r' is bytes 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmed(std::string_view text)
{
    const auto first = std::ranges::find_if_not(text, isSpace);
    // The backward search stops at first, so an all-space text gives an empty view instead of
    // crossing it.
    const auto last = std::find_if_not(text.rbegin(), std::string_view::reverse_iterator(first), isSpace);
    return std::string_view(first, last.base());
}

} // namespace sonvale::ascii
