/*
 * Reads a playlist or shortcut file into a SourcePlaylist whose entries are resolved against the
 * file's folder. readFile finds the kind from the path, rejects oversize files, reads the bytes
 * and passes them to readBytes. readBytes gives XML kinds their raw bytes, and decodes every other
 * kind to UTF-8 before TextPlaylistParser reads it. PlaylistLocation then turns each raw entry
 * into a resolved one.
 */
#include "engine/lists/SourcePlaylistReader.h"

#include "engine/lists/PlaylistLocation.h"
#include "engine/lists/TextPlaylistParser.h"
#include "engine/lists/XmlPlaylistParser.h"
#include "platform/system/AtomicFile.h"

#include <algorithm>
#include <system_error>

namespace sonvale::lists {

SourcePlaylistReader::SourcePlaylistReader(TextDecoder decoder) : decoder_(std::move(decoder)) {}

Status SourcePlaylistReader::readFile(const std::filesystem::path& listPath,
                                      SourcePlaylist& list) const
{
    const std::string name = "\"" + listPath.filename().string() + "\"";
    const std::optional<PlaylistKind> kind = playlistKindForPath(listPath);
    if (!kind)
        return Status::failure(name + " is not a playlist or shortcut");
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(listPath, sizeError);
    // The size is only an early reject. When file_size fails, this check is skipped, and readBytes
    // still tests the real byte count against the same 16 << 20 (16,777,216 byte) limit.
    if (!sizeError && size > kMaxListBytes)
        return Status::failure(name + " is too large to be a playlist");
    std::string readError;
    const std::optional<std::string> bytes = readWholeFile(listPath, &readError);
    if (!bytes)
        return Status::failure("Cannot read " + name +
                               (readError.empty() ? std::string() : ": " + readError));
    const std::filesystem::path folder =
        std::filesystem::absolute(listPath, sizeError).parent_path();
    // A parse failure gets the quoted file name in front of it, for example "\"mix.pls\": The PLS
    // list has no [playlist] section".
    if (Status status = readBytes(*bytes, *kind, folder, list); !status)
        return Status::failure(name + ": " + status.message());
    return Status::success();
}

Status SourcePlaylistReader::readBytes(std::string_view bytes, PlaylistKind kind,
                                       const std::filesystem::path& folder,
                                       SourcePlaylist& list) const
{
    if (bytes.size() > kMaxListBytes)
        return Status::failure("The list is too large to be a playlist");
    std::vector<RawPlaylistEntry> raw;
    // XML kinds skip the decoder, because the XML reader is given no encoding and works it out
    // itself.
    if (XmlPlaylistParser::handles(kind)) {
        if (Status status = XmlPlaylistParser::parse(kind, bytes, raw); !status)
            return status;
    } else {
        std::string text, charset;
        if (Status status = decoder_.decode(bytes, text, &charset); !status)
            return status;
        if (Status status = TextPlaylistParser::parse(kind, text, raw); !status)
            return status;
        // For text read in a legacy set, a location holding any byte with the high bit set
        // (non-ASCII UTF-8) also keeps that set's bytes, so a name stored in the old encoding can
        // still be matched on disk.
        if (!charset.empty())
            for (RawPlaylistEntry& entry : raw)
                if (std::any_of(entry.location.begin(), entry.location.end(), [](char c) { return c & 0x80; }))
                    entry.locationBytes = TextDecoder::encode(entry.location, charset);
    }

    const PlaylistLocation location(folder);
    SourcePlaylist parsed;
    parsed.kind = kind;
    parsed.entries.reserve(raw.size());
    for (const RawPlaylistEntry& entry : raw)
        parsed.entries.push_back(location.resolve(entry));
    // The result is built aside and moved in only on success, so after any failure `list` is left
    // as it was.
    list = std::move(parsed);
    return Status::success();
}

} // namespace sonvale::lists
