#include "platform/tqkit/TQKitNameFilter.h"

#include "platform/tqkit/TQKitUtf8.h"

namespace {

bool isControl(std::string_view character)
{
    const unsigned char first = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return first < 0x20 || first == 0x7F;
    // The line and paragraph separators break a line as a newline does.
    if (character == "\u2028" || character == "\u2029")
        return true;
    // C1 controls U+0080 to U+009F are encoded C2 80 to C2 9F.
    return character.size() == 2 && first == 0xC2 &&
           static_cast<unsigned char>(character[1]) < 0xA0;
}

// Characters that show nothing or turn the text around them, so that a name reads as another:
// "evil\u202Egnp.exe.mp3" shows as "evil3pm.exe.png"; a zero-width space makes two names that look
// the same. Zero-width joiners stay: scripts and emoji sequences need them, and they turn nothing.
bool isHiddenFormatting(std::string_view character)
{
    static constexpr std::string_view kHidden[] = {
        "\u061C",                                   // Arabic letter mark
        "\u180E",                                   // Mongolian vowel separator
        "\u200B",                                   // zero-width space
        "\u200E", "\u200F",                         // left-to-right and right-to-left marks
        "\u202A", "\u202B", "\u202C", "\u202D", "\u202E", // embeddings and overrides
        "\u2060", "\u2061", "\u2062", "\u2063", "\u2064", // word joiner, invisible operators
        "\u2066", "\u2067", "\u2068", "\u2069",     // isolates
        "\uFEFF",                                   // zero-width no-break space
        "\u00AD",                                   // soft hyphen
        "\u034F",                                   // combining grapheme joiner
        "\u115F", "\u1160", "\u3164", "\uFFA0",     // Hangul fillers
    };
    for (const std::string_view hidden : kHidden)
        if (character == hidden)
            return true;
    // Tag characters, U+E0000 to U+E007F (F3 A0 80 80 to F3 A0 81 BF): invisible letters that can
    // spell a whole hidden text.
    return character.size() == 4 && character.substr(0, 2) == "\xF3\xA0" &&
           static_cast<unsigned char>(character[2]) <= 0x81;
}

std::string_view trimSpacesAndDots(std::string_view text)
{
    const size_t begin = text.find_first_not_of(" .");
    if (begin == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(" .");
    return text.substr(begin, end - begin + 1);
}

std::string filtered(std::string_view text, size_t maxBytes, bool keepBytes)
{
    std::string safe;
    safe.reserve(text.size());
    for (const std::string_view character : TQKitUtf8Characters(text)) {
        if (isHiddenFormatting(character))
            continue;
        if (isControl(character))
            safe += ' ';
        else if (character.size() == 1 && static_cast<unsigned char>(character[0]) >= 0x80)
            safe += keepBytes ? character : "_"; // not part of a well-formed sequence
        else if (character == "/")
            safe += '-';
        else if (character.size() == 1 && std::string_view("\\:*?\"<>|").find(character[0]) !=
                                              std::string_view::npos)
            safe += '_';
        else
            safe += character;
    }
    const std::string_view trimmed = trimSpacesAndDots(safe);
    const size_t limit = maxBytes == 0 ? kTQKitNameMaxBytes : maxBytes;
    return std::string(trimSpacesAndDots(trimmed.substr(0, TQKitUtf8PrefixLength(trimmed, limit))));
}

} // namespace

std::string TQKitNameFilter(std::string_view text, uint32_t /*reserved*/, size_t maxBytes)
{
    return filtered(text, maxBytes, false);
}

std::string TQKitNameFilterKeepingBytes(std::string_view text, size_t maxBytes)
{
    return filtered(text, maxBytes, true);
}
