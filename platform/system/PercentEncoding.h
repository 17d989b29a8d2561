#pragma once

#include <string>
#include <string_view>

namespace sonvale {

// Percent-encoding of paths as in URLs (RFC 3986): every byte but the unreserved characters and
// "/" becomes %XX. Used for file URLs in playlists and for the paths the Trash records.
std::string percentEncodePath(std::string_view bytes);
// The same for one value of a query string, where "/" is encoded too.
std::string percentEncodeQueryValue(std::string_view bytes);

// Decodes every well-formed %XX; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text);

// A path as text that survives any store of UTF-8 text: the path itself when it is UTF-8, else its
// file URL with the bytes percent-encoded. pathFromText gives the bytes back from either form.
std::string pathText(std::string_view absolutePath);
std::string pathFromText(std::string_view text);

// The value of one hexadecimal digit, or -1.
int hexDigitValue(char c);

} // namespace sonvale
