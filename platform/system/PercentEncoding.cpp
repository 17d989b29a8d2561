#include "platform/system/PercentEncoding.h"

#include "platform/system/Utf16.h"

namespace sonvale {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

constexpr std::string_view kFileScheme = "file://";

// Every byte but the unreserved characters and `kept` becomes %XX.
std::string percentEncode(std::string_view bytes, char kept)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // A `kept` of '\0' keeps nothing extra, because the `kept &&` test fails first.
        if (alphanumeric || c == '-' || c == '_' || c == '.' || c == '~' || (kept && c == kept)) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            // Upper then lower four bits: byte 0xE9 becomes "%E9", and a space (0x20) becomes
            // "%20".
            encoded.push_back(kHex[u >> 4]);
            encoded.push_back(kHex[u & 0x0F]);
        }
    }
    return encoded;
}

} // namespace

std::string percentEncodePath(std::string_view bytes) { return percentEncode(bytes, '/'); }

std::string percentEncodeQueryValue(std::string_view bytes) { return percentEncode(bytes, '\0'); }

std::string percentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The digits are read only when two characters follow position i, so a '%' near the end,
        // as in "ab%4", is copied as it stands; "%41" decodes to 'A'.
        const int high = i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigitValue(text[i + 2]) : -1;
        if (text[i] == '%' && low >= 0) {
            decoded.push_back(static_cast<char>(high * 16 + low));
            // Skips the two hex digits that were just consumed.
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

std::string pathText(std::string_view absolutePath)
{
    if (isValidUtf8(absolutePath))
        return std::string(absolutePath);
    return std::string(kFileScheme) + percentEncodePath(absolutePath);
}

std::string pathFromText(std::string_view text)
{
    if (!text.starts_with(kFileScheme))
        return std::string(text);
    return percentDecode(text.substr(kFileScheme.size()));
}

} // namespace sonvale
