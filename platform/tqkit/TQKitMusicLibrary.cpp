#include "platform/tqkit/TQKitMusicLibrary.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/PercentEncoding.h"
#include "platform/system/XdgPaths.h"

#include <libintl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr char kFilePrefix[] = "file://";

struct Playlist {
    std::string name;
    std::vector<std::string> trackIds;
};

// Where the library's files are (tests move the home folder) and which versions of them: their
// inode, size and time of change tell a rewritten file apart even within one clock tick.
struct FileVersion {
    ino_t inode = 0;
    off_t size = -1;
    int64_t changed = 0;
    bool operator==(const FileVersion&) const = default;
};

struct Stamps {
    fs::path folder;
    std::vector<FileVersion> files;
    bool operator==(const Stamps&) const = default;
};

// One reading of the two files, with what it was read from.
struct Library {
    Stamps stamps;
    std::vector<TQKitMusicTrack> tracks;
    std::unordered_map<std::string, size_t> trackIndex; // id -> place in `tracks`
    std::vector<Playlist> playlists;
};

using XmlDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// The document of an XML file, without network access, entity expansion or messages on stderr;
// null when it is missing or malformed.
XmlDocument readXml(const fs::path& file)
{
    static std::once_flag initialized;
    std::call_once(initialized, xmlInitParser);
    const std::optional<std::string> bytes = sonvale::readWholeFile(file);
    if (!bytes)
        return {nullptr, xmlFreeDoc};
    return {xmlReadMemory(bytes->data(), static_cast<int>(bytes->size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
            xmlFreeDoc};
}

std::string_view nameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::vector<const xmlNode*> childElements(const xmlNode* node)
{
    std::vector<const xmlNode*> elements;
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            elements.push_back(child);
    return elements;
}

std::string textOf(const xmlNode* node)
{
    xmlChar* text = xmlNodeGetContent(node);
    std::string value = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return value;
}

std::string attributeOf(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// How a field of the library becomes a property. A Named text may hold the player's word for a
// tag the file lacks.
enum class Conversion { Text, Named, Number, Stars, DayNumber };

struct Field {
    std::string_view element;
    const char* property;
    Conversion conversion;
};

constexpr Field kFields[] = {
    {"title", "title", Conversion::Text},
    {"artist", "artist", Conversion::Named},
    {"album", "album", Conversion::Named},
    {"genre", "genre", Conversion::Named},
    {"comment", "comment", Conversion::Text},
    {"album-artist", "albumArtist", Conversion::Text},
    {"composer", "composer", Conversion::Named},
    {"title-sort", "sortTitle", Conversion::Text},
    {"artist-sort", "sortArtist", Conversion::Text},
    {"album-sort", "sortAlbum", Conversion::Text},
    {"composer-sort", "sortComposer", Conversion::Text},
    {"track-number", "trackNumber", Conversion::Number},
    {"track-total", "tracksTotal", Conversion::Number},
    {"disc-number", "discNumber", Conversion::Number},
    {"disc-total", "discsTotal", Conversion::Number},
    {"beats-per-minute", "tempo", Conversion::Number},
    {"play-count", "playCounter", Conversion::Number},
    {"first-seen", "dateAdded", Conversion::Number},
    {"mtime", "dateModified", Conversion::Number},
    {"rating", "rating", Conversion::Stars},
    {"date", "year", Conversion::DayNumber},
};

// The year of a day counted from 1 January of year 1 as day 1, as the library stores dates.
long long yearOfDayNumber(long long day)
{
    constexpr long long kDayNumberOf1970 = 719163;
    const std::chrono::sys_days date{std::chrono::days{day - kDayNumberOf1970}};
    return static_cast<int>(std::chrono::year_month_day(date).year());
}

// The player stores a missing artist, album, genre or composer as "Unknown" in the language it
// ran in; the file has no such tag.
bool isPlayersUnknown(const std::string& text)
{
    static const std::string translated = dgettext("rhythmbox", "Unknown");
    return text == "Unknown" || text == translated;
}

// The property of a field's text; null when the text says the file has no such tag.
json valueOf(const std::string& text, Conversion conversion)
{
    if (text.empty())
        return nullptr;
    const double number = std::strtod(text.c_str(), nullptr);
    switch (conversion) {
    case Conversion::Text:
        return text;
    case Conversion::Named:
        return isPlayersUnknown(text) ? json() : json(text);
    case Conversion::Stars: // 0 to 5 stars; the library's scale is 0 to 100
        return std::lround(number * 20);
    case Conversion::DayNumber: // 0 is no date
        return number >= 1 ? json(yearOfDayNumber(static_cast<long long>(number))) : json();
    default:
        return static_cast<long long>(number);
    }
}

// The local file a file:// location names; empty for any other location.
std::string localPathOf(const std::string& location)
{
    if (!location.starts_with(kFilePrefix))
        return {};
    return sonvale::percentDecode(std::string_view(location).substr(std::string_view(kFilePrefix).size()));
}

// A song of the library; none for other entries and for songs the player hides because their
// file has gone.
std::optional<TQKitMusicTrack> songOf(const xmlNode* entry)
{
    if (nameOf(entry) != "entry" || attributeOf(entry, "type") != "song")
        return std::nullopt;
    TQKitMusicTrack track;
    track.properties = json::object();
    for (const xmlNode* element : childElements(entry)) {
        const std::string text = textOf(element);
        if (nameOf(element) == "location") {
            track.id = text;
            track.location = localPathOf(text);
        } else if (nameOf(element) == "hidden" && text == "1") {
            return std::nullopt;
        }
        for (const Field& field : kFields) {
            if (nameOf(element) != field.element)
                continue;
            if (json value = valueOf(text, field.conversion); !value.is_null())
                track.properties[field.property] = std::move(value);
        }
    }
    if (track.location.empty())
        return std::nullopt;
    // The player titles a file without a title after its name.
    if (track.properties.value("title", "") == fs::path(track.location).filename().string())
        track.properties.erase("title");
    return track;
}

fs::path playlistsPath() { return TQKitMusicLibraryPath().parent_path() / "playlists.xml"; }

Stamps stampsOfFiles()
{
    Stamps stamps{TQKitMusicLibraryPath().parent_path(), {}};
    for (const fs::path& file : {TQKitMusicLibraryPath(), playlistsPath()}) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0)
            stamps.files.emplace_back();
        else
            stamps.files.push_back({info.st_ino, info.st_size, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec});
    }
    return stamps;
}

std::shared_ptr<const Library> readLibrary(Stamps stamps)
{
    auto library = std::make_shared<Library>();
    library->stamps = std::move(stamps);
    const XmlDocument tracks = readXml(TQKitMusicLibraryPath());
    for (const xmlNode* entry : childElements(tracks ? xmlDocGetRootElement(tracks.get()) : nullptr)) {
        if (std::optional<TQKitMusicTrack> track = songOf(entry)) {
            library->trackIndex.emplace(track->id, library->tracks.size());
            library->tracks.push_back(std::move(*track));
        }
    }
    // Automatic playlists are queries the player runs, and the play queue is no playlist: only
    // static playlists list their tracks.
    const XmlDocument lists = readXml(playlistsPath());
    for (const xmlNode* node : childElements(lists ? xmlDocGetRootElement(lists.get()) : nullptr)) {
        if (nameOf(node) != "playlist" || attributeOf(node, "type") != "static")
            continue;
        Playlist playlist{attributeOf(node, "name"), {}};
        for (const xmlNode* location : childElements(node))
            if (nameOf(location) == "location")
                playlist.trackIds.push_back(textOf(location));
        if (!playlist.name.empty())
            library->playlists.push_back(std::move(playlist));
    }
    return library;
}

// The library as its files are now, read again only when one of them changed.
std::shared_ptr<const Library> currentLibrary()
{
    static std::mutex mutex;
    static std::shared_ptr<const Library> reading;
    Stamps stamps = stampsOfFiles();
    std::lock_guard lock(mutex);
    if (!reading || reading->stamps != stamps)
        reading = readLibrary(std::move(stamps));
    return reading;
}

std::optional<TQKitMusicTrack> findTrack(const Library& library, const std::string& id)
{
    const auto found = library.trackIndex.find(id);
    return found == library.trackIndex.end() ? std::nullopt : std::optional(library.tracks[found->second]);
}

} // namespace

fs::path TQKitMusicLibraryPath() { return sonvale::xdgDataHome() / "rhythmbox" / "rhythmdb.xml"; }

bool TQKitMusicLibraryExists()
{
    std::error_code error;
    return fs::is_regular_file(TQKitMusicLibraryPath(), error);
}

std::string TQKitMusicPlayerName() { return TQKitMusicLibraryExists() ? "Rhythmbox" : ""; }

TQKitMutex& TQKitMusicLibraryMutex()
{
    static TQKitMutex mutex;
    return mutex;
}

std::vector<std::string> TQKitMusicPlaylistNames()
{
    std::vector<std::string> names;
    for (const Playlist& playlist : currentLibrary()->playlists)
        names.push_back(playlist.name);
    return names;
}

std::optional<std::vector<TQKitMusicTrack>> TQKitMusicPlaylistTracks(const std::string& name)
{
    const std::shared_ptr<const Library> library = currentLibrary();
    for (const Playlist& playlist : library->playlists) {
        if (playlist.name == name)
            return TQKitMusicTracksWithIds(playlist.trackIds);
    }
    return std::nullopt;
}

std::optional<TQKitMusicTrack> TQKitMusicTrackWithId(const std::string& id) { return findTrack(*currentLibrary(), id); }

std::vector<TQKitMusicTrack> TQKitMusicTracksWithIds(const std::vector<std::string>& ids)
{
    const std::shared_ptr<const Library> library = currentLibrary();
    std::vector<TQKitMusicTrack> tracks;
    for (const std::string& id : ids) {
        if (std::optional<TQKitMusicTrack> track = findTrack(*library, id))
            tracks.push_back(std::move(*track));
    }
    return tracks;
}
