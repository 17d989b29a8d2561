/*
 * Builds and writes the playlist of a batch. write() optionally reads the existing playlist at the
 * path through SourcePlaylistReader, drops entries with no location, sorts the new ones, and
 * appends those whose identity the existing list lacks. It then formats the result for the chosen
 * type and replaces the file atomically.
 */
#include "engine/lists/ResultPlaylistWriter.h"

#include "engine/lists/ResultPlaylistFormatter.h"
#include "engine/lists/ResultPlaylistSorter.h"
#include "engine/lists/SourcePlaylistReader.h"
#include "platform/system/AtomicFile.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace sonvale::lists {
namespace {

std::string identityOf(const ResultPlaylistEntry& entry)
{
    // Identity compares normalized paths or exact uri text, so "a/./b.mp3" and "a/b.mp3" match,
    // but a difference in case does not.
    return entry.uri.empty() ? entry.file.lexically_normal().string() : entry.uri;
}

ResultPlaylistEntry fromExisting(const PlaylistEntry& entry)
{
    ResultPlaylistEntry result;
    // Found and Missing files both come back as paths, so a file gone from the disk stays in the
    // merged list.
    switch (entry.state) {
    case PlaylistEntry::State::Found:
    case PlaylistEntry::State::Missing:
        result.file = entry.path;
        break;
    case PlaylistEntry::State::Remote:
        result.uri = entry.url;
        break;
    case PlaylistEntry::State::Unsupported:
        // An unresolved location is kept as its raw text so it is written back as it stood.
        result.uri = entry.location;
        break;
    }
    result.title = entry.title;
    // An unknown duration becomes 0, which the formatter writes as unknown.
    result.durationMs = entry.durationMs.value_or(0);
    return result;
}

Status readExisting(const std::filesystem::path& playlistPath,
                    std::vector<ResultPlaylistEntry>& existing)
{
    std::error_code error;
    // No file, or an error while checking for one, means there is nothing to merge.
    if (!std::filesystem::exists(playlistPath, error))
        return Status::success();
    SourcePlaylist list;
    if (Status status = SourcePlaylistReader().readFile(playlistPath, list); !status)
        return Status::failure("The existing playlist cannot be merged: " + status.message());
    for (const PlaylistEntry& entry : list.entries)
        existing.push_back(fromExisting(entry));
    return Status::success();
}

} // namespace

std::filesystem::path ResultPlaylistWriter::pathFor(const std::filesystem::path& folder,
                                                    const std::string& name, int playlistType)
{
    // The name never leaves the folder: no separators, no "." or "..", no hidden file.
    std::string safe = name;
    // "a/b" becomes "a_b", and ".." becomes "Playlist.." before the extension is added.
    std::replace(safe.begin(), safe.end(), '/', '_');
    safe.erase(std::remove(safe.begin(), safe.end(), '\0'), safe.end());
    if (safe.empty() || safe.front() == '.')
        safe = "Playlist" + safe;
    const std::string_view extension = playlistKindExtension(playlistKindForType(playlistType));
    return folder / (safe + "." + std::string(extension));
}

Status ResultPlaylistWriter::write(const std::filesystem::path& playlistPath,
                                   std::vector<ResultPlaylistEntry> entries,
                                   const Options& options) const
{
    std::error_code error;
    // An absolute path gives the formatter a real parent folder, even for a bare name such as
    // "list.m3u".
    const std::filesystem::path path = std::filesystem::absolute(playlistPath, error);
    std::vector<ResultPlaylistEntry> merged;
    if (options.mergeWithExisting) {
        if (Status status = readExisting(path, merged); !status)
            return status;
    }

    // Entries with neither a file nor a uri have no location to write.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const ResultPlaylistEntry& e) {
                                     return e.file.empty() && e.uri.empty();
                                 }),
                  entries.end());
    // Sorting happens before merging, so the sort order never moves entries read from the existing
    // playlist.
    ResultPlaylistSorter(options.shuffleSeed).sort(entries, options.sortOrder);

    // Only what the existing playlist lists is left out: an entry the new ones repeat (a source
    // playlist that lists a track twice) stays repeated.
    std::unordered_set<std::string> listed;
    for (const ResultPlaylistEntry& entry : merged)
        listed.insert(identityOf(entry));
    for (ResultPlaylistEntry& entry : entries) {
        if (!listed.contains(identityOf(entry)))
            merged.push_back(std::move(entry));
    }

    const ResultPlaylistFormatter formatter(playlistKindForType(options.playlistType),
                                            path.parent_path());
    // The playlist's title is its file name without the extension.
    const std::string bytes = formatter.format(path.stem().string(), merged);
    // Mode 0644: the owner may read and write, everyone else may only read.
    if (Status status = writeFileAtomically(path, bytes, 0644); !status)
        return Status::failure("Cannot write the playlist: " + status.message());
    return Status::success();
}

} // namespace sonvale::lists
