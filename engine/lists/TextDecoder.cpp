#include "engine/lists/TextDecoder.h"

#include "platform/system/AsciiText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <map>
#include <optional>
#include <utility>

namespace sonvale::lists {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Converts the whole of `bytes` from the set `from` to the set `to`, or fails on the first sequence
// that has no meaning in `from` or no form in `to`.
bool convert(std::string_view bytes, const char* from, const char* to, std::string& converted)
{
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;

    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t result = ::iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (result != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false; // EILSEQ or EINVAL: not text in this set
        break;
    }
    ::iconv_close(converter);
    if (!ok)
        return false;
    out.resize(used);
    converted = std::move(out);
    return true;
}

bool convertToUtf8(std::string_view bytes, const char* charset, std::string& utf8)
{
    return convert(bytes, charset, "UTF-8", utf8);
}

// What a character of a decoded text is, for judging whether the text reads as words.
enum class CharClass {
    Neutral,     // ASCII other than letters, and the punctuation every script uses
    AsciiLetter,
    Latin,       // a letter of a Latin script beyond ASCII
    Cyrillic,
    Greek,
    Japanese,    // kana and ideographs
    HalfwidthKana,
    OtherScript, // a letter of any other script
    Odd,         // a symbol, control or private character: rare in titles and names
};

CharClass classOf(char32_t c)
{
    if (c < 0x80)
        return ascii::isAlpha(char(c)) ? CharClass::AsciiLetter : CharClass::Neutral;
    static constexpr char32_t kCommonPunctuation[] = {0xA0,   0xA9,   0xAB,   0xAE,   0xB0,   0xB7,   0xBB,
                                                      0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x201E,
                                                      0x2022, 0x2026, 0x20AC, 0x2116, 0x2122, 0x3000};
    if (std::find(std::begin(kCommonPunctuation), std::end(kCommonPunctuation), c) != std::end(kCommonPunctuation))
        return CharClass::Neutral;
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF))
        return CharClass::Latin;
    if (c >= 0x400 && c <= 0x4FF)
        return CharClass::Cyrillic;
    if (c >= 0x370 && c <= 0x3FF)
        return CharClass::Greek;
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xFF01 && c <= 0xFF5E))
        return CharClass::Japanese;
    if (c >= 0xFF61 && c <= 0xFF9F)
        return CharClass::HalfwidthKana;
    if ((c >= 0x590 && c <= 0x6FF) || (c >= 0xE00 && c <= 0xE7F) || (c >= 0xAC00 && c <= 0xD7AF))
        return CharClass::OtherScript;
    return CharClass::Odd;
}

bool isLetter(CharClass c)
{
    return c != CharClass::Neutral && c != CharClass::Odd;
}

// The class of the character of valid UTF-8 text at `i`, which moves past it.
CharClass nextClass(std::string_view utf8, size_t& i)
{
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    return classOf(c);
}

// Whether `other`, beside a character of the class `self`, is a letter of a script it does not
// mix with.
bool foreign(CharClass self, CharClass other)
{
    if (!isLetter(other) || other == self)
        return false;
    switch (self) {
    case CharClass::Latin:
        return other != CharClass::AsciiLetter;
    case CharClass::Japanese:
    case CharClass::HalfwidthKana:
        return other != CharClass::AsciiLetter && other != CharClass::Japanese && other != CharClass::HalfwidthKana;
    default:
        return true;
    }
}

// How much a decoded text looks like words: each character beyond ASCII scores 1 where it sits
// among letters of its own script (or beside spaces and punctuation), and loses 2 where it sits
// among those of another, or is a rare symbol. A text read in the wrong set turns into letters of
// mixed scripts ("Cafй" for "Café") or into runs of accented letters ("Ïðèâåò" for "Привет").
int plausibility(std::string_view utf8)
{
    int score = 0;
    size_t i = 0;
    CharClass before = CharClass::Neutral;
    CharClass self = utf8.empty() ? CharClass::Neutral : nextClass(utf8, i);
    while (true) {
        const bool last = i >= utf8.size();
        const CharClass after = last ? CharClass::Neutral : nextClass(utf8, i);
        if (self != CharClass::Neutral && self != CharClass::AsciiLetter) {
            bool fits = self != CharClass::Odd && !foreign(self, before) && !foreign(self, after);
            // Accented letters stand among plain ones in every Latin-script language.
            if (self == CharClass::Latin && before == CharClass::Latin && after == CharClass::Latin)
                fits = false;
            score += fits ? 1 : -2;
        }
        if (last)
            return score;
        before = std::exchange(self, after);
    }
}

// The Windows sets of the languages whose old files are in neither UTF-8 nor CP1252.
std::string windowsCharsetOfLanguage(std::string_view language, std::string_view territory, std::string_view modifier)
{
    static const std::map<std::string_view, std::string_view> kSets{
        {"ar", "CP1256"}, {"be", "CP1251"}, {"bg", "CP1251"}, {"bs", "CP1250"}, {"cs", "CP1250"},
        {"el", "CP1253"}, {"et", "CP1257"}, {"fa", "CP1256"}, {"he", "CP1255"}, {"hr", "CP1250"},
        {"hu", "CP1250"}, {"ja", "CP932"},  {"kk", "CP1251"}, {"ko", "CP949"},  {"lt", "CP1257"},
        {"lv", "CP1257"}, {"mk", "CP1251"}, {"pl", "CP1250"}, {"ro", "CP1250"}, {"ru", "CP1251"},
        {"sk", "CP1250"}, {"sl", "CP1250"}, {"sr", "CP1251"}, {"th", "CP874"},  {"tr", "CP1254"},
        {"uk", "CP1251"}, {"vi", "CP1258"}, {"zh", "CP936"}};
    if (language == "sr" && modifier == "latin")
        return "CP1250";
    if (language == "zh" && (territory == "TW" || territory == "HK"))
        return "CP950";
    const auto found = kSets.find(language);
    return found == kSets.end() ? std::string() : std::string(found->second);
}

} // namespace

TextDecoder::TextDecoder(std::vector<std::string> legacyCharsets) : legacyCharsets_(std::move(legacyCharsets)) {}

Status TextDecoder::decode(std::string_view bytes, std::string& utf8, std::string* charset) const
{
    if (charset)
        charset->clear();
    if (bytes.starts_with(kUtf8Bom))
        bytes.remove_prefix(kUtf8Bom.size());
    else if (bytes.starts_with(kUtf16LeBom) || bytes.starts_with(kUtf16BeBom)) {
        const char* set = bytes.starts_with(kUtf16LeBom) ? "UTF-16LE" : "UTF-16BE";
        bytes.remove_prefix(2);
        std::string converted;
        if (!convertToUtf8(bytes, set, converted) || converted.find('\0') != std::string::npos)
            return Status::failure("The text is marked as UTF-16 but is not valid UTF-16");
        utf8 = std::move(converted);
        return Status::success();
    }

    if (bytes.find('\0') != std::string_view::npos)
        return Status::failure("The file holds binary data, not text");
    if (isValidUtf8(bytes)) {
        utf8.assign(bytes);
        return Status::success();
    }
    std::string best, bestSet = "ISO-8859-1";
    std::optional<int> bestScore;
    for (const std::string& set : legacyCharsets_) {
        std::string converted;
        if (!convertToUtf8(bytes, set.c_str(), converted))
            continue;
        const int score = plausibility(converted);
        if (!bestScore || score > *bestScore) {
            best = std::move(converted);
            bestSet = set;
            bestScore = score;
        }
    }
    if (!bestScore && !convertToUtf8(bytes, bestSet.c_str(), best))
        return Status::failure("The character set of the text cannot be read");
    utf8 = std::move(best);
    if (charset)
        *charset = bestSet;
    return Status::success();
}

std::string TextDecoder::encode(std::string_view utf8, const std::string& charset)
{
    std::string bytes;
    return convert(utf8, "UTF-8", charset.c_str(), bytes) ? bytes : std::string();
}

std::vector<std::string> TextDecoder::localeCharsets()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value)
            return charsetsForLocale(value);
    return charsetsForLocale({});
}

std::vector<std::string> TextDecoder::charsetsForLocale(std::string_view locale)
{
    // language[_territory][.codeset][@modifier]
    const std::string_view modifier = locale.find('@') == std::string_view::npos ? std::string_view()
                                                                                 : locale.substr(locale.find('@') + 1);
    locale = locale.substr(0, locale.find('@'));
    const std::string_view codeset = locale.find('.') == std::string_view::npos ? std::string_view()
                                                                                : locale.substr(locale.find('.') + 1);
    locale = locale.substr(0, locale.find('.'));
    const std::string_view language = locale.substr(0, locale.find('_'));
    const std::string_view territory = locale.find('_') == std::string_view::npos ? std::string_view()
                                                                                  : locale.substr(locale.find('_') + 1);
    const std::string folded = ascii::toLower(std::string(codeset));
    std::vector<std::string> sets;
    if (!codeset.empty() && folded != "utf-8" && folded != "utf8")
        sets.emplace_back(codeset);
    else if (std::string own = windowsCharsetOfLanguage(language, territory, modifier); !own.empty())
        sets.push_back(std::move(own));
    for (const char* set : {"CP1252", "CP1251", "CP932"})
        if (std::find(sets.begin(), sets.end(), set) == sets.end())
            sets.emplace_back(set);
    return sets;
}

bool TextDecoder::isValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        char32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Reject overlong forms, surrogates and values past Unicode's end.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace sonvale::lists
