#pragma once

#include <string>
#include <string_view>

// Case, classes and trimming of ASCII characters, the same under every locale the process sets.
// The C library's character functions follow the locale that the application object sets from the
// environment (under a Turkish one, 'I' has no lower case of one byte), while file extensions,
// keywords, schemes and header names are ASCII whatever the user's language. Bytes past ASCII are
// left as they are and belong to no class, so UTF-8 text passes through whole. Pure; any thread.
namespace sonvale::ascii {

char toLower(char c);
char toUpper(char c);
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
// Negative, zero or positive as `a` sorts before, with or after `b`; bytes past ASCII by value.
int compareIgnoringCase(std::string_view a, std::string_view b);

bool isAlpha(char c);
bool isDigit(char c);
bool isAlnum(char c);
// A space, tab, line end, vertical tab or form feed.
bool isSpace(char c);

// `text` without leading and trailing spaces (isSpace).
std::string_view trimmed(std::string_view text);

} // namespace sonvale::ascii
