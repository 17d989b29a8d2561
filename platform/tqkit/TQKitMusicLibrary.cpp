#include "platform/tqkit/TQKitMusicLibrary.h"

#include "platform/system/AsciiNumbers.h"
#include "platform/system/PercentEncoding.h"
#include "platform/system/XdgPaths.h"

#include <libintl.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A song as kept between readings: its properties in a list, which costs far less than an object
// per track in a library of a hundred thousand.
struct StoredTrack {
    std::string id;
    std::string location;
    std::vector<std::pair<const char*, json>> properties;
};

// One reading of the two files, with what it was read from and why it could not be read.
struct Library {
    Stamps stamps;
    std::vector<StoredTrack> tracks;
    std::unordered_map<std::string, size_t> trackIndex; // id -> place in `tracks`
    std::vector<Playlist> playlists;
    std::string problem;
};

// An element below the root of one of the files, with the text of each element within it.
struct Element {
    std::string name;
    std::string type;     // its "type" attribute
    std::string listName; // its "name" attribute
    std::vector<std::pair<std::string, std::string>> children;
};

// The player writes three levels (root, entry, field) and a few more in the queries of automatic
// playlists; the parser's own limit lies far deeper.
constexpr int kMaxDepth = 32;

struct Source {
    int fd = -1;
    uint64_t left = kTQKitMusicLibraryMaxBytes; // a file may grow while it is read
    bool tooLarge = false;
};

int readSource(void* context, char* buffer, int length)
{
    auto* source = static_cast<Source*>(context);
    for (;;) {
        const ssize_t got = ::read(source->fd, buffer, static_cast<size_t>(length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0 && static_cast<uint64_t>(got) > source->left) {
            source->tooLarge = true;
            return -1;
        }
        if (got > 0)
            source->left -= static_cast<uint64_t>(got);
        return static_cast<int>(got);
    }
}

std::string tooLargeWords()
{
    return "it is larger than " + std::to_string(kTQKitMusicLibraryMaxBytes) + " bytes, more than a player's library holds";
}

void keepFirstError(void* context, xmlErrorPtr error)
{
    auto* first = static_cast<std::string*>(context);
    if (!first->empty() || !error || !error->message)
        return;
    std::string message = error->message;
    message = message.substr(0, message.find('\n'));
    *first = "line " + std::to_string(error->line) + ": " + message;
}

std::string attributeOf(xmlTextReaderPtr reader, const char* name)
{
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Walks `file` as it streams past, without building a document, loading anything from elsewhere
// or expanding entities, and hands each element below the root to `take`. Answers why the file
// cannot be read (nothing of it counts then), empty when it was read or is missing.
std::string readElements(const fs::path& file, const std::function<void(Element&&)>& take)
{
    static std::once_flag initialized;
    std::call_once(initialized, xmlInitParser);
    Source source;
    source.fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source.fd < 0)
        return errno == ENOENT ? "" : std::string("it cannot be opened: ") + std::strerror(errno);
    struct stat info {};
    std::string why;
    if (::fstat(source.fd, &info) != 0)
        why = std::string("it cannot be read: ") + std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        why = "it is a folder";
    else if (!S_ISREG(info.st_mode))
        why = "it is not a regular file";
    else if (static_cast<uint64_t>(info.st_size) > kTQKitMusicLibraryMaxBytes)
        why = tooLargeWords();
    if (!why.empty()) {
        ::close(source.fd);
        return why;
    }
    // The reader closes the file.
    const std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
        xmlReaderForIO(readSource, [](void* context) { return ::close(static_cast<Source*>(context)->fd); },
                       &source, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeTextReader);
    if (!reader)
        return "it cannot be read";
    std::string error;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), keepFirstError, &error);
    std::optional<Element> element;
    int result = 0;
    while ((result = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const int depth = xmlTextReaderDepth(reader.get());
        if (type == XML_READER_TYPE_DOCUMENT_TYPE)
            return "it declares entities of its own, which the player never does";
        if (depth > kMaxDepth)
            return "it nests deeper than " + std::to_string(kMaxDepth) + " levels, which the player never does";
        const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
        if (type == XML_READER_TYPE_ELEMENT && depth == 1) {
            element = Element{name ? name : "", attributeOf(reader.get(), "type"), attributeOf(reader.get(), "name"), {}};
            if (xmlTextReaderIsEmptyElement(reader.get()))
                take(*std::exchange(element, std::nullopt));
        } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 1 && element) {
            take(*std::exchange(element, std::nullopt));
        } else if (type == XML_READER_TYPE_ELEMENT && depth == 2 && element) {
            element->children.emplace_back(name ? name : "", "");
        } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                    type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) &&
                   depth == 3 && element && !element->children.empty()) {
            if (const xmlChar* text = xmlTextReaderConstValue(reader.get()))
                element->children.back().second += reinterpret_cast<const char*>(text);
        }
    }
    if (source.tooLarge)
        return tooLargeWords();
    if (result < 0)
        return error.empty() ? "it is not well-formed XML" : error;
    return {};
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
    const double number = sonvale::ascii::leadingNumber(text).value_or(0.0);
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

// The local file a file:// location names; empty for any other location, including a file on
// another host (file://host/path), which is no path of this machine.
std::string localPathOf(const std::string& location)
{
    if (!location.starts_with(kFilePrefix))
        return {};
    std::string_view path = std::string_view(location).substr(std::string_view(kFilePrefix).size());
    if (path.starts_with("localhost/"))
        path.remove_prefix(std::string_view("localhost").size());
    if (!path.starts_with('/'))
        return {};
    const std::string decoded = sonvale::percentDecode(path);
    // An encoded NUL would cut the path short somewhere else.
    return decoded.find('\0') == std::string::npos ? decoded : std::string();
}

// A song of the library; none for other entries and for songs the player hides because their
// file has gone.
std::optional<StoredTrack> songOf(const Element& entry)
{
    if (entry.name != "entry" || entry.type != "song")
        return std::nullopt;
    StoredTrack track;
    for (const auto& [name, text] : entry.children) {
        if (name == "location") {
            track.id = text;
            track.location = localPathOf(text);
        } else if (name == "hidden" && text == "1") {
            return std::nullopt;
        }
        for (const Field& field : kFields) {
            if (name != field.element)
                continue;
            if (json value = valueOf(text, field.conversion); !value.is_null())
                track.properties.emplace_back(field.property, std::move(value));
        }
    }
    if (track.location.empty())
        return std::nullopt;
    // The player titles a file without a title after its name.
    const std::string fileName = fs::path(track.location).filename().string();
    std::erase_if(track.properties, [&](const auto& property) {
        return std::string_view(property.first) == "title" && property.second == fileName;
    });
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
    std::string why = readElements(TQKitMusicLibraryPath(), [&](Element&& entry) {
        if (std::optional<StoredTrack> track = songOf(entry)) {
            library->trackIndex.emplace(track->id, library->tracks.size());
            library->tracks.push_back(std::move(*track));
        }
    });
    fs::path unread = TQKitMusicLibraryPath();
    // Automatic playlists are queries the player runs, and the play queue is no playlist: only
    // static playlists list their tracks.
    if (why.empty()) {
        unread = playlistsPath();
        why = readElements(unread, [&](Element&& node) {
            if (node.name != "playlist" || node.type != "static" || node.listName.empty())
                return;
            Playlist playlist{std::move(node.listName), {}};
            for (auto& [name, text] : node.children)
                if (name == "location")
                    playlist.trackIds.push_back(std::move(text));
            library->playlists.push_back(std::move(playlist));
        });
    }
    if (!why.empty()) {
        // Half a library would pass for the whole one: none counts.
        library->tracks = {};
        library->trackIndex = {};
        library->playlists = {};
        library->problem = "Rhythmbox's library file \"" + unread.string() + "\" cannot be read (" + why + ").";
        std::fprintf(stderr, "Sonvale: %s\n", library->problem.c_str());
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
    if (found == library.trackIndex.end())
        return std::nullopt;
    const StoredTrack& stored = library.tracks[found->second];
    TQKitMusicTrack track{stored.id, stored.location, json::object()};
    for (const auto& [property, value] : stored.properties)
        track.properties[property] = value;
    return track;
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

std::string TQKitMusicLibraryProblem() { return currentLibrary()->problem; }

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
