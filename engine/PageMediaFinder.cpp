/*
 * Turns a web page into media items in two passes. find runs yt-dlp under time and output bounds
 * and parses its single JSON answer; only when that yields nothing does it scan the downloaded
 * page text for href and src values that name media files. Both passes keep only remote addresses.
 * The combined result is capped by kMaxMediaPerPage, and an empty result becomes a failure whose
 * words depend on how the program's run ended.
 */
#include "engine/PageMediaFinder.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>

#include "engine/SourceScanner.h"
#include "platform/system/AsciiText.h"
#include "platform/system/BoundedJson.h"
#include "platform/system/Url.h"

namespace sonvale::engine {
namespace {

using nlohmann::json;

// Empty when the key is absent or holds something other than a string, so a malformed answer
// yields empty fields and never throws here.
std::string textOf(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Null for an entry that is not an object or whose url is not remote. The uploader becomes the
// artist, and the year is the first four characters of upload_date, so "20190314" gives "2019".
std::optional<PageMedia> mediaOf(const json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    PageMedia media{textOf(entry, "url"), textOf(entry, "title"), textOf(entry, "uploader"), {}};
    const std::string date = textOf(entry, "upload_date"); // YYYYMMDD
    if (date.size() >= 4)
        media.year = date.substr(0, 4);
    if (!SourceScanner::isRemote(media.url))
        return std::nullopt;
    return media;
}

// Cuts at the first ? or #, so "a.mp3?x=1" is judged by "a.mp3".
std::string withoutQuery(const std::string& url)
{
    return url.substr(0, url.find_first_of("?#"));
}

// The search resumes one past each replacement, so "&amp;amp;" becomes "&amp;" in one call, not
// "&".
std::string decodedEntities(std::string text)
{
    for (const auto& [entity, plain] : {std::pair{"&amp;", "&"}, {"&quot;", "\""}, {"&#39;", "'"}})
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::char_traits<char>::length(entity), plain);
    return text;
}

// The quoted values of the attributes with these names, in the order of the text. A plain scan, not
// a regular expression: a hostile page may hold values of any length.
std::vector<std::string> quotedAttributeValues(const std::string& text, std::initializer_list<std::string_view> names)
{
    // Names are matched in the lowered copy, while values are cut from the original at the same
    // offsets, so name case is ignored and values keep theirs.
    const std::string lower = ascii::toLower(text);
    std::vector<std::pair<size_t, std::string>> values;
    for (const std::string_view name : names) {
        for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
            if (at > 0 && ascii::isAlnum(lower[at - 1]))
                continue; // part of a longer name ("data-src")
            size_t i = lower.find_first_not_of(" \t\r\n", at + name.size());
            if (i == std::string::npos || lower[i] != '=')
                continue;
            i = lower.find_first_not_of(" \t\r\n", i + 1);
            if (i == std::string::npos || (lower[i] != '"' && lower[i] != '\''))
                continue;
            // A value ends at the next quote of the same kind; a value whose quote never closes is
            // dropped.
            const size_t close = lower.find(lower[i], i + 1);
            if (close != std::string::npos)
                values.emplace_back(at, text.substr(i + 1, close - i - 1));
        }
    }
    // Pairs sort by position first, which merges the separate per-name scans back into text order.
    std::sort(values.begin(), values.end());
    std::vector<std::string> out;
    for (auto& [at, value] : values)
        out.push_back(std::move(value));
    return out;
}

} // namespace

std::string PageMediaFinder::fileNameOf(const PageMedia& media)
{
    // Title "Song" with an address ending in "track.mp3" gives "Song.mp3". Without a title, the
    // address's last part is used as it stands, or "Untitled" when that part is empty.
    const std::string last = urlFileName(media.url);
    if (media.title.empty())
        return last.empty() ? "Untitled" : last;
    const size_t dot = last.find_last_of('.');
    return media.title + (dot == std::string::npos ? std::string() : last.substr(dot));
}

std::vector<PageMedia> PageMediaFinder::parseExtractorAnswer(const std::string& text)
{
    const json answer = sonvale::parseJsonBounded(text);
    std::vector<PageMedia> found;
    if (!answer.is_object())
        return found;
    // lone ends on the last entry kept, which matters only when exactly one was kept.
    const json* lone = &answer;
    if (textOf(answer, "_type") == "playlist") {
        if (const auto entries = answer.find("entries"); entries != answer.end() && entries->is_array())
            for (const json& entry : *entries)
                if (auto media = mediaOf(entry)) {
                    found.push_back(std::move(*media));
                    lone = &entry;
                }
    } else if (auto media = mediaOf(answer)) {
        found.push_back(std::move(*media));
    }
    // The generic extractor numbers the media of a page, "Title (1)" with the id "<page>-1", even
    // when there is only one: a page's only medium takes the page's title as it stands.
    constexpr std::string_view kFirst = " (1)";
    // For example, the title "Clip (1)" with the id "page-1" becomes "Clip".
    if (found.size() == 1 && textOf(*lone, "id").ends_with("-1") && found.front().title.ends_with(kFirst))
        found.front().title.erase(found.front().title.size() - kFirst.size());
    return found;
}

std::vector<PageMedia> PageMediaFinder::linkedMedia(const std::string& pageUrl, const std::string& pageText)
{
    std::vector<PageMedia> found;
    std::set<std::string> seen;
    // Entities are decoded before resolving, since page text escapes "&" inside addresses. seen
    // drops repeats of a resolved address and keeps the first occurrence's place.
    for (const std::string& value : quotedAttributeValues(pageText, {"href", "src"})) {
        const std::string target = Url::resolved(pageUrl, decodedEntities(value));
        if (!target.empty() && SourceScanner::isMediaFile(withoutQuery(target)) && seen.insert(target).second)
            found.push_back({target, {}, {}, {}});
    }
    return found;
}

Status PageMediaFinder::find(const std::string& pageUrl, const std::string& pageText, const std::atomic<bool>& stop,
                             std::vector<PageMedia>& found, const Options& options)
{
    // The address goes after "--": whatever it holds, yt-dlp never takes it for an option.
    const BoundedCommand::Result run = BoundedCommand::run(
        {options.program, "--ignore-config", "--no-cache-dir", "--no-warnings", "--no-progress", "--dump-single-json",
         "--format", "bestaudio/best", "--socket-timeout", "30", "--", pageUrl},
        stop, options.limits);
    using Outcome = BoundedCommand::Outcome;
    // A stop ends the search at once, without the page-text pass.
    if (run.outcome == Outcome::Stopped)
        return Status::failure("stopped");
    // Output of a run that timed out, failed or found no program is ignored, and the page's own
    // links are tried instead.
    found = run.outcome == Outcome::Finished && run.exitCode == 0 ? parseExtractorAnswer(run.output)
                                                                   : std::vector<PageMedia>{};
    if (found.empty())
        found = linkedMedia(pageUrl, pageText);
    // Over the cap the list is emptied rather than cut, so a caller never receives part of a page.
    if (found.size() > kMaxMediaPerPage) {
        const size_t count = found.size();
        found.clear();
        return Status::failure("the web page names " + std::to_string(count) + " media, more than "
                               + std::to_string(kMaxMediaPerPage) + " that one page may add to a batch");
    }
    if (!found.empty())
        return Status::success();
    // Reached only when both passes found nothing; the program's outcome picks the explanation.
    switch (run.outcome) {
    case Outcome::NotFound:
        return Status::failure("no audio found on this web page (yt-dlp, which looks for it, is not installed)");
    case Outcome::TimedOut:
        return Status::failure("no audio found on this web page (looking for it took too long)");
    default:
        return Status::failure("no audio found on this web page");
    }
}

} // namespace sonvale::engine
