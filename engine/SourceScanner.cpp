#include "engine/SourceScanner.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <string_view>

#include "engine/MediaContentProbe.h"
#include "engine/SourceFileCheck.h"
#include "engine/lists/CueSheetReader.h"
#include "engine/lists/PlaylistLocation.h"
#include "engine/lists/SourcePlaylistReader.h"
#include "platform/system/AsciiText.h"
#include "platform/system/ErrnoWords.h"
#include "platform/system/FileTypeWords.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;

std::string lowerExtension(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    ext = ascii::toLower(ext);
    return ext;
}

// Extensions that settle a file as audio or video; the first bytes of any other file not known as a
// picture or text decide (MediaContentProbe).
const std::set<std::string> kMediaExtensions{
    "3g2", "3ga", "3gp", "669", "aa", "aac", "aax", "ac3", "adts", "adx", "aif", "aifc", "aiff", "amr", "ape",
    "asf", "ast", "au", "avi", "brstm", "caf", "dff", "divx", "dsf", "dss", "dts", "dtshd", "dv", "eac3", "ec3",
    "f4a", "f4v", "flac", "flv", "gsm", "it", "loas", "m1a", "m2a", "m2t", "m2ts", "m4a", "m4b", "m4r", "m4v",
    "mka", "mkv", "mlp", "mod", "mov", "mp1", "mp2", "mp3", "mp4", "mpc", "mpeg", "mpg", "mptm", "mts", "mtm",
    "mxf", "nut", "oga", "ogg", "ogv", "ofr", "oma", "opus", "ra", "rm", "rmvb", "s3m", "shn", "snd", "spx",
    "stm", "tak", "thd", "truehd", "ts", "tta", "ult", "umx", "voc", "vob", "vqf", "w64", "wav", "webm", "wma",
    "wmv", "wv", "xm"};
const std::set<std::string> kPictureExtensions{"bmp", "gif", "jpeg", "jpg", "png", "tif", "tiff", "webp"};
const std::set<std::string> kTextExtensions{"log", "nfo", "pdf", "rtf", "txt"};
// Other files that music folders hold beside the audio, known to hold none: their first bytes are
// not read.
const std::set<std::string> kOtherKnownExtensions{
    "7z",   "accurip", "asx", "ass", "cue", "db",  "doc", "docx", "exe", "ffp",  "gz",  "htm", "html", "ini",
    "json", "lnk",     "lrc", "m3u", "m3u8", "md5", "pls", "rar",  "sfv", "sha1", "srt", "ssa", "svg",  "torrent",
    "url",  "vtt",     "wpl", "xml", "xspf", "zip"};

using Kind = TQKitConversionListItem::Kind;

// The order file managers show a folder in: numbers by their value ("noise2" before "noise10"),
// letters without regard to case, a folder's own files before those of a sibling whose name it
// begins ("a/x" before "a b/y"); names equal in that order by their bytes.
bool naturalLess(std::string_view a, std::string_view b)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto rank = [](char c) { return c == '/' ? 0 : int(static_cast<unsigned char>(ascii::toLower(c))) + 1; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            std::string_view x = a.substr(i, endA - i), y = b.substr(j, endB - j);
            x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
            y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            i = endA;
            j = endB;
            continue;
        }
        if (rank(a[i]) != rank(b[j]))
            return rank(a[i]) < rank(b[j]);
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    return a < b;
}

std::string normal(const fs::path& path)
{
    return path.lexically_normal().string();
}

// "03 - Title.flac": names the track's item and, unless a pattern renames it, its result.
std::string trackFileName(const lists::CueTrack& track)
{
    char number[16];
    std::snprintf(number, sizeof number, "%02d", track.number);
    const std::string title = track.title.empty() ? "Track " + std::string(number) : track.title;
    return std::string(number) + " - " + title + track.imageFile.extension().string();
}

// The sheet's fields over the image's own tags: the track's number counts the sheet's tracks, not
// the image's total.
TagSet trackTags(const lists::CueSheet& sheet, const lists::CueTrack& track)
{
    const lists::CueAlbum& album = sheet.album;
    const std::string number = std::to_string(track.number) + "/" + std::to_string(sheet.tracks.size());
    TagSet tags;
    const std::pair<const char*, std::string> fields[] = {
        {"TITLE", track.title},        {"ARTIST", track.performer},   {"TRACKNUMBER", number},
        {"ALBUM", album.title},        {"ALBUMARTIST", album.performer}, {"COMPOSER", track.songwriter},
        {"DATE", album.date},          {"GENRE", album.genre},        {"ISRC", track.isrc},
        {"DISCNUMBER", album.discNumber}, {"COMMENT", album.comment}};
    for (const auto& [name, value] : fields)
        if (!value.empty())
            tags.fields.emplace_back(name, value);
    return tags;
}

// Why a source that is neither a folder nor a regular file cannot be converted; empty when it is
// missing (the application says so before it gets here).
std::string problemOfSpecialFile(const std::string& path)
{
    if (std::string problem = specialFileInWords(path); !problem.empty())
        return problem;
    std::error_code ec;
    return path.starts_with("file:") && !fs::exists(path, ec) ? "The file address names no local file" : "";
}

// The sheets among `files` that can be read, and the images they split, which are then not
// converted whole as well.
struct SheetSplit {
    std::map<std::string, lists::CueSheet> sheets;
    std::set<std::string> images;
};

SheetSplit sheetsAmong(const std::vector<std::string>& files)
{
    SheetSplit split;
    for (const std::string& file : files) {
        lists::CueSheet sheet;
        if (lowerExtension(file) != "cue" || !lists::CueSheetReader().readFile(file, sheet))
            continue;
        for (const fs::path& image : sheet.imageFiles())
            split.images.insert(normal(image));
        split.sheets.emplace(file, std::move(sheet));
    }
    return split;
}

// The folder a list names, as its absolute path without "." or ".." (not resolved through links,
// which would take a look-up per folder of the path: a folder named through a link too is walked
// again, and each of its files merges into one item); empty for any other entry.
std::string folderOf(const lists::PlaylistEntry& entry)
{
    std::error_code ec;
    if (entry.state != lists::PlaylistEntry::State::Found || lists::playlistKindForPath(entry.path)
        || !fs::is_directory(entry.path, ec))
        return {};
    return normal(entry.path);
}

// Whether the folder `inner` is `outer` or lies inside it.
bool holds(const std::string& outer, const std::string& inner)
{
    return inner.starts_with(outer)
           && (inner.size() == outer.size() || outer.ends_with('/') || inner[outer.size()] == '/');
}

// Of `folders` (empty ones are none), those no other of them holds. Sorted with "/"
// before every other character, the folders a folder holds follow it at once.
std::set<std::string> outermostFolders(std::vector<std::string> folders)
{
    const auto rank = [](char c) { return c == '/' ? 0 : int(static_cast<unsigned char>(c)) + 1; };
    std::erase(folders, std::string());
    std::sort(folders.begin(), folders.end(), [&](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&](char x, char y) { return rank(x) < rank(y); });
    });
    std::set<std::string> outermost;
    const std::string* outer = nullptr;
    for (const std::string& folder : folders)
        if (!outer || !holds(*outer, folder))
            outer = &*outermost.insert(folder).first;
    return outermost;
}

SourceEntry unusable(std::string path, std::string problem, std::string playlist = {})
{
    SourceEntry entry{std::move(path), {}, 0, Kind::Convert, {}};
    entry.origin.problem = std::move(problem);
    entry.origin.playlist = std::move(playlist);
    return entry;
}

// A file met more than once, by a folder walk and as an entry of playlists in that folder
// (whichever sorts first) or as an entry of several playlists, is one item: the walk's, at the
// place of the first playlist that lists it, with a listing for each place a playlist lists it
// at, so that every converted playlist lists it in its own order and as often as it does.
void mergeEntriesListedTwice(std::vector<SourceEntry>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].origin.playlist.empty())
            entries[i].origin.listings = {{entries[i].origin.playlist, i}};
    std::map<std::string, size_t> firstOf;
    std::vector<bool> dropped(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto [first, added] = firstOf.try_emplace(entries[i].key(), i);
        if (added)
            continue;
        SourceEntry& earlier = entries[first->second];
        if (earlier.origin.playlist.empty() && !entries[i].origin.playlist.empty()) {
            ItemOrigin listed = std::move(entries[i].origin);
            entries[i] = std::move(earlier);
            entries[i].origin.playlist = std::move(listed.playlist);
            entries[i].origin.listings = std::move(listed.listings);
            dropped[first->second] = true;
            first->second = i;
            continue;
        }
        std::vector<PlaylistListing>& listings = earlier.origin.listings;
        std::move(entries[i].origin.listings.begin(), entries[i].origin.listings.end(), std::back_inserter(listings));
        dropped[i] = true;
    }
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (dropped[i])
            continue;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
}

} // namespace

SourceScanner::SourceScanner(const BatchSettings& settings, AcceptFile accept, std::function<bool()> stopped,
                             std::function<void()> found, size_t maxItems)
    : settings_(settings), accept_(std::move(accept)), stopped_(std::move(stopped)), found_(std::move(found)),
      maxItems_(maxItems)
{
}

bool SourceScanner::shouldEnd(const std::vector<SourceEntry>& out, size_t walkedFiles) const
{
    for (; countedEntries_ < out.size(); ++countedEntries_)
        countedKeys_.insert(std::hash<std::string>()(out[countedEntries_].key()));
    if (countedKeys_.size() + walkedFiles > maxItems_)
        tooMany_ = true;
    return tooMany_ || (stopped_ && stopped_());
}

bool SourceScanner::counted(const std::string& key) const
{
    return countedKeys_.contains(std::hash<std::string>()(key));
}

bool SourceScanner::isRemote(const std::string& source)
{
    return source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0;
}

std::string SourceScanner::localSource(const std::string& source)
{
    if (!source.starts_with("file:"))
        return source;
    const lists::PlaylistEntry entry = lists::PlaylistLocation("/").resolve({.location = source});
    return entry.path.empty() ? source : entry.path.string();
}

bool SourceScanner::isMediaFile(const std::string& path)
{
    return kMediaExtensions.count(lowerExtension(path)) != 0;
}

bool SourceScanner::isImageOrText(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    return kPictureExtensions.count(ext) != 0 || kTextExtensions.count(ext) != 0;
}

std::vector<SourceEntry> SourceScanner::scan(const std::vector<std::string>& sources) const
{
    try {
        return scanAll(sources);
    } catch (const std::bad_alloc&) {
        // What the scan held is freed by now; the batch fails, the application goes on.
        return {unusable(sources.empty() ? std::string() : sources.front(),
                         "There is not enough memory to list these sources; convert them in parts")};
    }
}

std::vector<SourceEntry> SourceScanner::scanAll(const std::vector<std::string>& sources) const
{
    // Sheets given as single files are split whatever the batch's CUE option says, and an image
    // given beside its sheet is split rather than converted whole as well.
    std::vector<std::string> files;
    std::error_code ec;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(files),
                 [&](const std::string& source) { return !isRemote(source) && fs::is_regular_file(source, ec); });
    const SheetSplit given = sheetsAmong(files);
    std::vector<SourceEntry> out;
    tooMany_ = false;
    countedKeys_.clear();
    countedEntries_ = 0;
    leftOut_.clear();
    for (const std::string& source : sources) {
        if (shouldEnd(out))
            break;
        if (source.empty())
            continue;
        if (isRemote(source))
            out.push_back({source, {}, TQKitConversionListItem::kRemote, TQKitConversionListItem::Kind::Convert});
        else if (fs::is_directory(source, ec))
            addFolder(source, out);
        else if (const auto sheet = given.sheets.find(source); sheet != given.sheets.end())
            addTracks(source, sheet->second, {}, 0, out);
        else if (given.images.count(normal(source)))
            continue;
        else if (fs::is_regular_file(source, ec))
            entriesForFile(source, {}, 0, out);
        else if (std::string problem = problemOfSpecialFile(source); !problem.empty())
            out.push_back(unusable(source, std::move(problem)));
        // The whole batch fails, in words: converting only the part found so far would look like
        // the whole of what the user gave.
        if (shouldEnd(out) && tooMany_)
            return {unusable(source, "The sources hold more than " + std::to_string(maxItems_)
                                         + " files, more than one batch can take; convert them in parts")};
    }
    mergeEntriesListedTwice(out);
    return out;
}

void SourceScanner::addFolder(const std::string& folder, std::vector<SourceEntry>& out) const
{
    std::vector<std::string> files;
    size_t newFiles = 0; // files not among the entries counted so far
    // Walked with a list of folders still to read, not by recursion: a hostile tree may be deep.
    std::vector<fs::path> pending{folder};
    while (!pending.empty() && !shouldEnd(out, newFiles)) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(current, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            if (shouldEnd(out, newFiles))
                break;
            if (it->path().filename().string().starts_with("."))
                continue;
            std::error_code typeError;
            if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
                if (!isDestination(it->path()))
                    pending.push_back(it->path());
            } else if (it->is_regular_file(typeError)) {
                files.push_back(it->path().string());
                newFiles += counted(SourceEntry{files.back()}.key()) ? 0 : 1;
                if (found_)
                    found_();
            }
        }
        // Said, not skipped: the user would otherwise take the batch for the whole folder.
        if (ec)
            out.push_back(unusable(current.string(), "the folder cannot be read (" + errnoInWords(ec.value()) + ")"));
    }
    std::sort(files.begin(), files.end(), naturalLess);
    const std::string root = normal(folder);
    // Sheets first: the images they split are not converted whole as well.
    const SheetSplit split = settings_.cueSheets ? sheetsAmong(files) : SheetSplit{};
    for (const std::string& file : files) {
        if (shouldEnd(out))
            return;
        if (const auto sheet = split.sheets.find(file); sheet != split.sheets.end())
            addTracks(file, sheet->second, root, TQKitConversionListItem::kFromFolder, out);
        else if (!split.images.count(normal(file)))
            entriesForFile(file, root, TQKitConversionListItem::kFromFolder, out);
    }
}

bool SourceScanner::isDestination(const std::filesystem::path& folder) const
{
    if (settings_.asSourceFolder || settings_.destinationFolder.empty())
        return false;
    std::error_code ec;
    return fs::equivalent(folder, settings_.destinationFolder, ec);
}

void SourceScanner::addTracks(const std::string& sheetPath, const lists::CueSheet& sheet, const std::string& root,
                              uint32_t flags, std::vector<SourceEntry>& out) const
{
    if (accept_ && !accept_(sheetPath))
        return;
    for (const lists::CueTrack& track : sheet.tracks) {
        SourceEntry entry{normal(track.imageFile), root, flags, Kind::Convert, {}};
        entry.origin.fileName = trackFileName(track);
        entry.origin.span = SourceSpan{track.startFrame, track.endFrame};
        entry.origin.trackTags = trackTags(sheet, track);
        entry.origin.sheets = {sheetPath};
        out.push_back(std::move(entry));
    }
}

// A list or link file named on its own is always followed: the user gave it to have its entries
// converted. Met in a folder, it is followed only when the batch accepts its kind.
bool SourceScanner::isAcceptedList(const std::string& path, const std::string& root) const
{
    const auto kind = lists::playlistKindForPath(path);
    if (insideList_ || !kind)
        return false;
    return root.empty() || (lists::isLinkFile(*kind) ? settings_.acceptShortcuts : settings_.acceptPlaylists);
}

// The entries of a source playlist in its order. Lists inside lists are not followed, so a list
// that names itself (or its own folder) cannot loop.
void SourceScanner::addPlaylist(const std::string& path, uint32_t flags, std::vector<SourceEntry>& out) const
{
    struct InsideList {
        bool& flag;
        explicit InsideList(bool& f) : flag(f) { flag = true; }
        ~InsideList() { flag = false; }
    } inside(insideList_);
    lists::SourcePlaylist list;
    if (Status s = lists::SourcePlaylistReader().readFile(path, list); !s) {
        out.push_back(unusable(path, s.message()));
        return;
    }
    using State = lists::PlaylistEntry::State;
    // A list may name one folder on every line, or each of 300 folders inside one another: walking
    // each as named would multiply the batch. Each folder is walked once, where the list names the
    // outermost folder that holds it.
    std::vector<std::string> folders(list.entries.size());
    std::transform(list.entries.begin(), list.entries.end(), folders.begin(), folderOf);
    std::set<std::string> toWalk = outermostFolders(folders);
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const lists::PlaylistEntry& entry = list.entries[i];
        if (shouldEnd(out))
            return;
        const size_t first = out.size();
        std::error_code ec;
        if (entry.state == State::Remote)
            out.push_back({entry.url, {}, TQKitConversionListItem::kRemote, Kind::Convert, {}});
        else if (entry.state != State::Found)
            out.push_back(unusable(entry.path.empty() ? entry.location : entry.path.string(), entry.problem));
        else if (lists::playlistKindForPath(entry.path))
            out.push_back(unusable(entry.path.string(), "a playlist inside a playlist is not followed"));
        else if (!folders[i].empty()) {
            if (toWalk.erase(folders[i]))
                addFolder(entry.path.string(), out);
        }
        else if (!fs::is_regular_file(entry.path, ec))
            out.push_back(unusable(entry.path.string(), problemOfSpecialFile(entry.path.string())));
        else
            entriesForFile(normal(entry.path), {}, flags & ~TQKitConversionListItem::kFromFolder, out);
        for (size_t i = first; i < out.size(); ++i)
            out[i].origin.playlist = path;
    }
}

void SourceScanner::entriesForFile(const std::string& path, const std::string& root, uint32_t flags,
                                   std::vector<SourceEntry>& out) const
{
    // A sheet named on its own (not found in a folder) is always split.
    if (lowerExtension(path) == "cue" && (settings_.cueSheets || root.empty())) {
        lists::CueSheet sheet;
        if (Status s = lists::CueSheetReader().readFile(path, sheet); !s)
            out.push_back(unusable(path, s.message()));
        else
            addTracks(path, sheet, root, flags, out);
        return;
    }
    if (isAcceptedList(path, root)) {
        addPlaylist(path, flags, out);
        return;
    }
    // Copies go beside converted results, so they make no sense when results stay in the sources'
    // own folders.
    const bool copies = !settings_.asSourceFolder;
    const bool media = isMediaFile(path);
    if (!media && copies && settings_.copyImagesAndTexts && isImageOrText(path)) {
        out.push_back({path, root, flags, Kind::Copy});
        return;
    }
    // A single file given by name is meant to be converted whatever its extension.
    std::optional<LeftOutFile> leftOut = root.empty() ? std::nullopt : leftOutFile(path, root);
    if (!leftOut && (!accept_ || accept_(path)))
        out.push_back({path, root, flags, Kind::Convert});
    else if (copies && settings_.copyNotConvertedFiles)
        out.push_back({path, root, flags, Kind::Copy});
    else if (leftOut)
        leftOut_.push_back(std::move(*leftOut));
}

std::optional<LeftOutFile> SourceScanner::leftOutFile(const std::string& path, const std::string& root) const
{
    using Why = LeftOutFile::Why;
    const std::string ext = lowerExtension(path);
    if (kMediaExtensions.count(ext))
        return std::nullopt;
    if (ext == "cue" || lists::playlistKindForPath(path))
        return LeftOutFile{path, root, Why::ListNotFollowed};
    const std::optional<Why> byName = kPictureExtensions.count(ext)      ? std::optional(Why::Picture)
                                      : kTextExtensions.count(ext)       ? std::optional(Why::Text)
                                      : kOtherKnownExtensions.count(ext) ? std::optional(Why::NotMedia)
                                                                         : std::nullopt;
    // Without "accept non-media files" a known extension settles it; with it, the content decides
    // whatever the extension says.
    if (byName && !settings_.acceptNonMediaFiles)
        return LeftOutFile{path, root, *byName};
    const MediaContentProbe::Verdict verdict = MediaContentProbe::probe(path);
    switch (verdict.kind) {
    case MediaContentProbe::Kind::Media:
        return std::nullopt;
    case MediaContentProbe::Kind::Picture:
        return LeftOutFile{path, root, Why::Picture};
    case MediaContentProbe::Kind::Text:
        return LeftOutFile{path, root, Why::Text};
    case MediaContentProbe::Kind::Unreadable:
        return LeftOutFile{path, root, Why::Unreadable, verdict.error};
    case MediaContentProbe::Kind::Unknown:
        break;
    }
    // A file of no kind known at all is tried when the batch accepts non-media files: the decoder
    // says what it holds.
    if (byName)
        return LeftOutFile{path, root, *byName};
    return settings_.acceptNonMediaFiles ? std::nullopt : std::optional(LeftOutFile{path, root, Why::NotMedia});
}

} // namespace sonvale::engine
