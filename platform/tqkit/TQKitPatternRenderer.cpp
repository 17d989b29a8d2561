#include "platform/tqkit/TQKitPatternRenderer.h"

#include "platform/tqkit/TQKitDateYear.h"
#include "platform/tqkit/TQKitPattern.h"
#include "platform/tqkit/TQKitPatternModifiers.h"
#include "platform/tqkit/TQKitTagValuesTextSource.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace {

// A number key's value padded to its digits: the leading number of "3/12" becomes "03".
std::string formatNumber(const TQKitPatternToken& token, const std::string& value)
{
    size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9')
        ++digits;
    if (digits == 0)
        return value;
    std::string number = value.substr(0, digits);
    if (number.size() < static_cast<size_t>(token.digits()))
        number.insert(0, static_cast<size_t>(token.digits()) - number.size(), '0');
    return number;
}

bool isYearKey(const TQKitPatternToken& token)
{
    return token.key() && std::string_view(token.key()->name) == "year";
}

// A value of spaces and dots alone names nothing (names lose them at their ends): it counts as
// no value, so the text around it goes too.
std::string keyText(const TQKitPatternToken& token, const TQKitTokenTextSource& source)
{
    std::string value;
    if (!source.text(token, value) || value.find_first_not_of(" .") == std::string::npos)
        return {};
    if (isYearKey(token)) {
        std::string year = TQKitYearOfDate(value);
        return year.empty() ? value : year; // a value that holds no year is kept as it is
    }
    return token.formatFlags() & kTQKitTokenNumberFormatting ? formatNumber(token, value) : value;
}

// One piece of a level: the text of a key, or literal text of the pattern.
struct LevelPart {
    std::string text;
    bool key = false;
};

// Literal text that only joins the values beside it (" - ", "_", ", ", and "/" in a file name,
// where it separates no levels).
bool isSeparator(const LevelPart& part)
{
    return !part.key && !part.text.empty() &&
           part.text.find_first_not_of(" -_.,;:~|+&/") == std::string::npos;
}

// Brackets right around a key without a value go with it: "{{title}} [{{year}}]" without a
// year is "Title", not "Title []".
bool dropBracketsAround(std::vector<LevelPart>& parts, size_t i)
{
    constexpr std::string_view kOpening = "([{", kClosing = ")]}";
    if (i == 0 || i + 1 >= parts.size() || parts[i - 1].key || parts[i + 1].key)
        return false;
    std::string& before = parts[i - 1].text;
    std::string& after = parts[i + 1].text;
    const size_t kind = before.empty() ? std::string_view::npos : kOpening.find(before.back());
    if (kind == std::string_view::npos || after.empty() || after.front() != kClosing[kind])
        return false;
    before.pop_back();
    after.erase(0, 1);
    return true;
}

// A key without a value takes one separator beside it along (the one after it, else the one before;
// in brackets the one before them), and a separator left at either end goes too:
// "{{track}} - {{title}}" without a track is "Title", not "- Title".
std::string joinWithoutStraySeparators(std::vector<LevelPart> parts)
{
    const auto erase = [&](size_t at) { parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(at)); };
    for (size_t i = 0; i < parts.size();) {
        if (!parts[i].key || !parts[i].text.empty()) {
            ++i;
            continue;
        }
        const bool bracketed = dropBracketsAround(parts, i);
        if (bracketed && parts[i + 1].text.empty())
            erase(i + 1);
        if (bracketed && parts[i - 1].text.empty())
            erase(--i);
        const bool separatorBefore = i > 0 && isSeparator(parts[i - 1]);
        if (i + 1 < parts.size() && isSeparator(parts[i + 1]) && !(bracketed && separatorBefore))
            erase(i + 1);
        else if (separatorBefore)
            erase(--i);
        erase(i);
    }
    if (!parts.empty() && isSeparator(parts.front()))
        parts.erase(parts.begin());
    if (!parts.empty() && isSeparator(parts.back()))
        parts.pop_back();
    std::string level;
    for (const LevelPart& part : parts)
        level += part.text;
    return level;
}

// The levels of the rendering before they are made safe. Tag values never split levels.
std::vector<std::string> rawLevels(const TQKitTokenArray& list, const TQKitTokenTextSource& source,
                                   bool folders)
{
    std::vector<std::vector<LevelPart>> levels(1);
    const auto addLiteral = [&](char c) {
        std::vector<LevelPart>& level = levels.back();
        if (level.empty() || level.back().key)
            level.push_back({});
        level.back().text += c;
    };
    for (const TQKitPatternToken* token : list.tokens()) {
        if (!token)
            continue;
        if (token->isKey()) {
            levels.back().push_back({keyText(*token, source), true});
            continue;
        }
        for (const char c : token->literalText()) {
            if (folders && c == '/')
                levels.emplace_back();
            else
                addLiteral(c);
        }
    }
    std::vector<std::string> texts;
    for (std::vector<LevelPart>& level : levels)
        texts.push_back(joinWithoutStraySeparators(std::move(level)));
    return texts;
}

bool anyKeyHasValue(const TQKitTokenArray& list, const TQKitTokenTextSource& source)
{
    for (const TQKitPatternToken* token : list.tokens())
        if (token && token->isKey() && !keyText(*token, source).empty())
            return true;
    return false;
}

std::string renderRelativePath(const TQKitTokenArray& list, const TQKitTokenTextSource& source,
                               bool folders, size_t maxNameBytes)
{
    std::string path;
    for (const std::string& level : rawLevels(list, source, folders)) {
        // Made safe before the modifiers, so that they also apply to what the filter puts in ("_"
        // for ":" becomes a space with "Spaces for Underscores"), and once more for the ends.
        const std::string safe = TQKitNameFilter(level, 0, maxNameBytes);
        const std::string name = TQKitNameFilter(TQKitModApply(safe, list.modFlags()), 0, maxNameBytes);
        if (name.empty())
            continue;
        if (!path.empty())
            path += '/';
        path += name;
    }
    return path;
}

} // namespace

std::string TQKitPatternRenderPath(std::string_view pattern, const TQKitTagValues& tags,
                                   const TQKitPatternRenderOptions& options)
{
    TQKitTokenList list;
    TQKitPatternParse(&list, pattern, options.folders ? kTQKitPatternFlagsFolders
                                                      : kTQKitPatternFlagsFileName);
    const TQKitTagValuesTextSource source(tags);
    if (options.emptyWithoutValues && !anyKeyHasValue(list, source))
        return {};
    std::string path = renderRelativePath(list, source, options.folders, options.maxNameBytes);
    if (!path.empty())
        return path;
    path = TQKitNameFilter(options.fallbackName, 0, options.maxNameBytes);
    if (path.empty() && !options.folders)
        path = TQKitNameFilter(TQKitPatternRenderOptions().fallbackName, 0, options.maxNameBytes);
    return path;
}

std::string TQKitTokenListSampleText(const TQKitTokenArray& list, const TQKitTokenTextSource& source,
                                     uint32_t /*reserved*/)
{
    return renderRelativePath(list, source, list.patternFlags() & kTQKitPatternFolders,
                              kTQKitNameMaxBytes);
}

void TQKitTokenListRender(TQKitTokenVisitor& visitor, const TQKitTokenTextSource& source,
                          const TQKitTokenArray& list, uint32_t patternFlags)
{
    for (const TQKitPatternToken* token : list.tokens()) {
        if (!token)
            continue;
        if (!token->isKey()) {
            visitor.visit(token->literalText(), {token, 0});
            continue;
        }
        std::string text;
        if (source.text(*token, text))
            visitor.visit(text, {token, kTQKitTokenIsKey});
        else if (patternFlags & kTQKitPatternDisplayKeys)
            visitor.visit(token->textDisplay(), {token, kTQKitTokenIsKey});
    }
}
