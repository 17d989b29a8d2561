#pragma once

#include "platform/system/Status.h"

#include <string>
#include <string_view>
#include <vector>

namespace sonvale::lists {

// Turns the bytes of a CUE sheet, a playlist or a link file into UTF-8. Such files come from
// every era and system: UTF-8 with or without a byte-order mark, UTF-16 with a mark, or a legacy
// 8-bit or double-byte set (CP1252 in the West, CP1251 for Cyrillic, Shift-JIS in Japan). Text
// that is neither marked nor valid UTF-8 is read in each of the legacy sets it is valid in, and
// the reading that looks most like words of one script wins; a tie goes to the set named first.
// Latin-1 is the last resort, since every byte is valid there. Stateless; safe from any thread.
class TextDecoder final {
public:
    // `legacyCharsets`: iconv names, in order of preference.
    explicit TextDecoder(std::vector<std::string> legacyCharsets = localeCharsets());

    // Fails for text that holds NUL bytes outside UTF-16 (binary data, not a text file). `charset`,
    // when given, receives the legacy set the text was read in; empty when it was UTF-8 or UTF-16.
    Status decode(std::string_view bytes, std::string& utf8, std::string* charset = nullptr) const;

    // A part of a text that decode() read in the legacy set `charset`, in that set's bytes again:
    // the bytes the file held, as a name on the disk has them. Empty when it has no form there.
    static std::string encode(std::string_view utf8, const std::string& charset);

    // The legacy sets to try under the locale the environment names (LC_ALL, LC_CTYPE, LANG, as
    // the C library reads them): its own codeset when that is not UTF-8, else the Windows set of
    // its language; then CP1252, CP1251 and CP932 (Shift-JIS).
    static std::vector<std::string> localeCharsets();
    static std::vector<std::string> charsetsForLocale(std::string_view locale);

    static bool isValidUtf8(std::string_view bytes);

private:
    std::vector<std::string> legacyCharsets_;
};

} // namespace sonvale::lists
