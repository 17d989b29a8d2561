/*
 * Splits a decoded CUE sheet into lines and checks each one, recording the track numbers and the
 * album-level remarks. It copies the lines libcue should see into parts of at most 99 tracks each.
 * `libcueParts_` starts with one empty string, so `back()` always has a part to append to. A later
 * part begins with the FILE line that was last in force.
 */
#include "engine/lists/CueSheetPrescan.h"

#include "platform/system/AsciiText.h"

#include <charconv>

namespace sonvale::lists {
namespace {

using ascii::trimmed;

// Splits off the first word of `text`, leaving the rest trimmed.
std::string_view nextWord(std::string_view& text)
{
    text = trimmed(text);
    const auto end = text.find_first_of(" \t");
    const std::string_view word = text.substr(0, end);
    // When the text has no blank, the word takes all of it and nothing is left. For example,
    // "TRACK 01 AUDIO" gives "TRACK" and leaves "01 AUDIO".
    text = end == std::string_view::npos ? std::string_view() : trimmed(text.substr(end));
    return word;
}

std::string unquoted(std::string_view text)
{
    // Quotes are stripped only when both ends have one. A lone `"` is kept as it is.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

int numberOrMinusOne(std::string_view word)
{
    int value = -1;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Text with anything after the digits is refused, and so is empty text. "01" gives 1, while
    // "01a" and "" give -1.
    if (error != std::errc() || end != word.data() + word.size())
        return -1;
    return value;
}

// REM DATE and REM GENRE with a value; libcue skips every other remark or misreads it.
bool isRemarkForLibcue(std::string_view remark)
{
    const std::string_view field = nextWord(remark);
    // A DATE or GENRE remark with nothing after the field name is dropped.
    return (field == "DATE" || field == "GENRE") && !remark.empty();
}

} // namespace

Status CueSheetPrescan::scan(std::string_view text)
{
    // Lines end in LF, CR LF, or CR alone, as sheets written on old Macs have them; libcue is given
    // LF only.
    size_t lineNumber = 1;
    while (!text.empty()) {
        // A CR LF pair is one line end, so CR-only and LF-only sheets count lines the same way.
        const auto end = text.find_first_of("\r\n");
        if (Status status = scanLine(text.substr(0, end), lineNumber); !status)
            return status;
        // The last line may have no line end.
        if (end == std::string_view::npos)
            break;
        // The CR LF pair is stepped over before the single CR or LF case, so it does not produce
        // an empty line.
        text.remove_prefix(text.substr(end).starts_with("\r\n") ? end + 2 : end + 1);
        ++lineNumber;
    }
    return Status::success();
}

Status CueSheetPrescan::scanLine(std::string_view line, size_t lineNumber)
{
    // The length check comes first, so an overlong line is never copied into a part.
    if (line.size() > kMaxLineLength)
        return Status::failure("Line " + std::to_string(lineNumber) +
                               " of the CUE sheet is too long");
    const std::string_view fullLine = line;
    const std::string_view keyword = nextWord(line);
    // The track count still excludes this line, because the number is pushed further down. When a
    // 100th TRACK arrives (99 % 99 == 0), a new part opens with the saved FILE line. That line is
    // placed ahead of the TRACK line appended just below.
    if (keyword == "TRACK" && !trackNumbers_.empty() && trackNumbers_.size() % kMaxTracksPerPart == 0)
        libcueParts_.push_back(fileLine_);
    // Lines before the first TRACK, including FILE lines, stay in the first part.
    if (keyword != "REM" || isRemarkForLibcue(line)) {
        libcueParts_.back().append(fullLine);
        libcueParts_.back().push_back('\n');
    }
    if (keyword == "FILE") {
        fileLine_.assign(fullLine);
        fileLine_.push_back('\n');
    } else if (keyword == "TRACK") {
        trackNumbers_.push_back(numberOrMinusOne(nextWord(line)));
    } else if (keyword == "INDEX") {
        const int number = numberOrMinusOne(nextWord(line));
        // Both a number outside 0 to 99 and an unreadable number (-1) are refused.
        if (number < 0 || number > kMaxIndexNumber)
            return Status::failure("Line " + std::to_string(lineNumber) +
                                   " of the CUE sheet has an invalid index number");
    } else if (keyword == "REM" && trackNumbers_.empty()) {
        const std::string_view field = nextWord(line);
        if (field == "DISCID")
            discId_ = unquoted(line);
        else if (field == "COMMENT")
            comment_ = unquoted(line);
        else if (field == "DISCNUMBER")
            discNumber_ = unquoted(line);
        else if (field == "TOTALDISCS")
            totalDiscs_ = unquoted(line);
    }
    return Status::success();
}

} // namespace sonvale::lists
