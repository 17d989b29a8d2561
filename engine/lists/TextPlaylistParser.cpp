/*
 * Parses line-based playlists and shortcuts from UTF-8 text into raw entries, through a
 * PlaylistEntryCollector that appends to the caller's vector. forEachLine feeds trimmed lines to
 * each format's reader, and forEachIniValue builds on it for the INI-style PLS, URL and desktop
 * files. Each reader stops when the collector's add returns false, and returns the collector's
 * status. M3U carries #EXTINF data forward to the next location line. PLS gathers numbered keys in
 * a map before adding them in numeric order.
 */
#include "engine/lists/TextPlaylistParser.h"

#include "platform/system/AsciiNumbers.h"
#include "platform/system/AsciiText.h"
#include "engine/lists/PlaylistEntryCollector.h"

#include <charconv>
#include <map>
#include <string>
#include <utility>

namespace sonvale::lists {
namespace {

using ascii::equalsIgnoringCase;
using ascii::trimmed;

// Calls `visit` with each line, without its line end, until it returns false.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        const auto end = text.find('\n');
        // A final line without '\n' is still visited. Text ending in '\n' yields no empty last
        // line, because the loop ends once the text is used up.
        if (!visit(trimmed(text.substr(0, end))) || end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

// Seconds as a list writes them ("215", "215.4", "-1" for unknown) in milliseconds.
std::optional<int64_t> secondsToMs(std::string_view text)
{
    const std::optional<double> seconds = ascii::leadingNumber(text);
    // The negated comparison also rejects NaN, and the 1e9 cap keeps the product in range for
    // int64_t. For example, "215.4" gives 215400.5, which truncates to 215400, and "-1" gives
    // nullopt.
    if (!seconds || !(*seconds >= 0) || *seconds > 1e9)
        return std::nullopt;
    return static_cast<int64_t>(*seconds * 1000.0 + 0.5);
}

// "#EXTINF:215 attr="a,b",Artist - Title": the duration, then the title after the first comma
// outside quotes.
void readExtinf(std::string_view info, RawPlaylistEntry& pending)
{
    bool quoted = false;
    size_t comma = std::string_view::npos;
    // Quotes toggle a flag, so a comma inside attr="a,b" is skipped. The scan stops at the first
    // comma outside quotes.
    for (size_t i = 0; i < info.size() && comma == std::string_view::npos; ++i) {
        if (info[i] == '"')
            quoted = !quoted;
        else if (info[i] == ',' && !quoted)
            comma = i;
    }
    // The duration ends at the first space, tab or comma, so "215 attr=..." reads as "215" and
    // becomes 215000 ms. With no comma the title is empty.
    const std::string_view duration = info.substr(0, info.find_first_of(" \t,"));
    pending.durationMs = secondsToMs(duration);
    pending.title = comma == std::string_view::npos ? std::string()
                                                    : std::string(trimmed(info.substr(comma + 1)));
}

Status parseM3u(std::string_view text, PlaylistEntryCollector& collector)
{
    // #EXTINF data waits here for the next location line. Several #EXTINF lines in a row overwrite
    // each other, so the last one wins.
    RawPlaylistEntry pending;
    forEachLine(text, [&](std::string_view line) {
        if (line.starts_with("#EXTINF:")) {
            readExtinf(line.substr(8), pending);
            return true;
        }
        // Other directives such as #EXTM3U are ignored, as are blank lines.
        if (line.empty() || line.front() == '#')
            return true;
        pending.location = std::string(line);
        // std::exchange resets the pending entry, so one #EXTINF describes only the location that
        // follows it.
        return collector.add(std::exchange(pending, RawPlaylistEntry()));
    });
    return collector.status();
}

Status parseRam(std::string_view text, PlaylistEntryCollector& collector)
{
    forEachLine(text, [&](std::string_view line) {
        // "--stop--" ends the list, and any lines after it are never read.
        if (line == "--stop--")
            return false;
        if (line.empty() || line.front() == '#')
            return true;
        return collector.add(RawPlaylistEntry{std::string(line), {}, std::nullopt, true});
    });
    return collector.status();
}

// Calls `visit(key, value)` for each "key=value" line of the section named `section`.
template <typename Visit>
void forEachIniValue(std::string_view text, std::string_view section, Visit visit)
{
    bool inSection = false;
    forEachLine(text, [&](std::string_view line) {
        if (line.starts_with('[') && line.ends_with(']')) {
            // Header names are compared trimmed and without regard to case, so "[ Playlist ]"
            // opens the section. Any other header closes it.
            inSection = equalsIgnoringCase(trimmed(line.substr(1, line.size() - 2)), section);
            return true;
        }
        const auto equals = line.find('=');
        // Lines without '=' and lines outside the section are skipped. Key and value are both
        // trimmed.
        if (inSection && equals != std::string_view::npos)
            return visit(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
        return true;
    });
}

// "File3" gives 3 for the prefix "File"; anything else gives 0.
unsigned long entryNumber(std::string_view key, std::string_view prefix)
{
    // The prefix must be followed by at least one more character, so "File" alone gives 0.
    if (key.size() <= prefix.size() || !equalsIgnoringCase(key.substr(0, prefix.size()), prefix))
        return 0;
    unsigned long number = 0;
    const std::string_view digits = key.substr(prefix.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Every character after the prefix must be a digit. "File3a", a sign and an out-of-range
    // number all give 0, and so does "File0", which the caller therefore ignores.
    return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

Status parsePls(std::string_view text, PlaylistEntryCollector& collector)
{
    // Entries are numbered, and the numbers need not be dense or in order.
    std::map<unsigned long, RawPlaylistEntry> numbered;
    bool full = false;
    // Each key is tested against all three prefixes, so "Title3" fills only the title of entry 3.
    // A repeated key overwrites the earlier value.
    forEachIniValue(text, "playlist", [&](std::string_view key, std::string_view value) {
        RawPlaylistEntry* entry = nullptr;
        for (const std::string_view prefix : {"File", "Title", "Length"}) {
            if (const unsigned long number = entryNumber(key, prefix)) {
                // Only a new number can exceed the limit. Once the map holds kMaxPlaylistEntries
                // numbers, the flag is set and the returned false stops the scan.
                if (!numbered.contains(number) && numbered.size() == kMaxPlaylistEntries)
                    return !(full = true);
                entry = &numbered[number];
                if (prefix == "File")
                    entry->location = std::string(value);
                else if (prefix == "Title")
                    entry->title = std::string(value);
                else
                    entry->durationMs = secondsToMs(value);
            }
        }
        return true;
    });
    if (full)
        return PlaylistEntryCollector::tooManyEntries();
    // When no entries were found, the presence of a "[playlist]" line decides between an empty
    // list that succeeds and a failure.
    if (numbered.empty()) {
        bool hasSection = false;
        forEachLine(text, [&](std::string_view line) {
            hasSection = equalsIgnoringCase(line, "[playlist]");
            return !hasSection;
        });
        if (!hasSection)
            return Status::failure("The PLS list has no [playlist] section");
    }
    // The map's order puts entries in ascending number order, so "File10" after "File2" in the
    // file still comes out in that order.
    for (auto& [number, entry] : numbered)
        collector.add(std::move(entry));
    return collector.status();
}

Status parseIniLink(std::string_view text, std::string_view section, bool desktopEntry,
                    PlaylistEntryCollector& collector)
{
    std::string url;
    std::string type;
    std::string name;
    forEachIniValue(text, section, [&](std::string_view key, std::string_view value) {
        // Only "URL" is matched without regard to case. "Type" and "Name" must match exactly, and
        // a repeated key keeps its last value.
        if (equalsIgnoringCase(key, "URL"))
            url = value;
        else if (key == "Type")
            type = value;
        else if (key == "Name")
            name = value;
        return true;
    });
    if (desktopEntry && type != "Link")
        return Status::failure("The desktop file is not a link");
    if (url.empty())
        return Status::failure("The shortcut names no address");
    // Only a desktop entry's Name becomes the title. The address is always marked as a URI.
    collector.add(RawPlaylistEntry{std::move(url), desktopEntry ? name : std::string(),
                                   std::nullopt, true});
    return Status::success();
}

} // namespace

bool TextPlaylistParser::handles(PlaylistKind kind)
{
    switch (kind) {
    case PlaylistKind::M3u8:
    case PlaylistKind::M3u:
    case PlaylistKind::Pls:
    case PlaylistKind::Ram:
    case PlaylistKind::UrlShortcut:
    case PlaylistKind::DesktopLink:
        return true;
    default:
        return false;
    }
}

Status TextPlaylistParser::parse(PlaylistKind kind, std::string_view text,
                                 std::vector<RawPlaylistEntry>& entries)
{
    PlaylistEntryCollector collector(entries);
    switch (kind) {
    case PlaylistKind::M3u8:
    case PlaylistKind::M3u:
        return parseM3u(text, collector);
    case PlaylistKind::Pls:
        return parsePls(text, collector);
    case PlaylistKind::Ram:
        return parseRam(text, collector);
    case PlaylistKind::UrlShortcut:
        return parseIniLink(text, "InternetShortcut", false, collector);
    case PlaylistKind::DesktopLink:
        return parseIniLink(text, "Desktop Entry", true, collector);
    // This case catches kinds that handles() excludes, which readBytes sends here whenever the XML
    // parser does not handle them.
    default:
        return Status::failure("Not a line-based list");
    }
}

} // namespace sonvale::lists
