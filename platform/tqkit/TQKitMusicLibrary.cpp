#include "platform/tqkit/TQKitMusicLibrary.h"

#include "platform/system/AsciiNumbers.h"
#include "platform/system/PercentEncoding.h"
#include "platform/system/XdgPaths.h"

#include <libintl.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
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
#include <numeric>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr char kFilePrefix[] = "file://";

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

// A text of a reading, kept in the reading's pool: where it starts and how many bytes it has.
struct TextRef {
    uint32_t offset = 0;
    uint32_t length = 0;
};

// Every text a reading keeps, one after the other: a library costs about the bytes of its texts,
// not an allocation per field.
class TextPool {
public:
    TextRef add(std::string_view text)
    {
        const TextRef ref{static_cast<uint32_t>(chars_.size()), static_cast<uint32_t>(text.size())};
        chars_.append(text);
        return ref;
    }
    std::string_view operator[](TextRef ref) const { return std::string_view(chars_).substr(ref.offset, ref.length); }
    void shrink() { chars_.shrink_to_fit(); }

private:
    std::string chars_;
};

// A tag of a stored song: the field it came from (its place in kFields, which says whether the
// value is a number or a text) and its value.
struct StoredProperty {
    uint8_t field = 0;
    int64_t number = 0;
    TextRef text;
};

// A song as kept between readings; its properties are a run of the library's list of them.
struct StoredTrack {
    TextRef id;
    TextRef location;
    uint32_t firstProperty = 0;
    uint32_t propertyCount = 0;
};

struct Playlist {
    std::string name;
    std::vector<TextRef> trackIds;
};

// One reading of the two files, with what it was read from and why it could not be read.
struct Library {
    Stamps stamps;
    TextPool texts;
    std::vector<StoredTrack> tracks;
    std::vector<StoredProperty> properties;
    std::vector<uint32_t> tracksById; // places in `tracks`, ordered by id, the first song of an id first
    std::vector<Playlist> playlists;
    std::string problem;
};

// What a reading does with the elements below the root as they stream past: each one opens, hands
// over every element within it with its text, and closes. Nothing of an element is kept here, so
// an element with millions of fields costs no more than one with a few.
struct ElementHandler {
    std::function<void(const std::string& name, const std::string& type, const std::string& listName)> open;
    std::function<void(std::string_view name, const std::string& text)> field;
    std::function<void()> close;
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
// or expanding entities, and hands each element below the root and the elements within it to
// `handler`. Answers why the file cannot be read (nothing of it counts then), empty when it was
// read or is missing.
std::string readElements(const fs::path& file, const ElementHandler& handler)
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
    bool inElement = false;
    std::optional<std::string> field; // the name of the field being read, with its text in `text`
    std::string text;
    int result = 0;
    while ((result = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const int depth = xmlTextReaderDepth(reader.get());
        if (type == XML_READER_TYPE_DOCUMENT_TYPE)
            return "it declares entities of its own, which the player never does";
        if (depth > kMaxDepth)
            return "it nests deeper than " + std::to_string(kMaxDepth) + " levels, which the player never does";
        const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
        const bool empty = type == XML_READER_TYPE_ELEMENT && xmlTextReaderIsEmptyElement(reader.get());
        if (type == XML_READER_TYPE_ELEMENT && depth == 1) {
            handler.open(name ? name : "", attributeOf(reader.get(), "type"), attributeOf(reader.get(), "name"));
            inElement = !empty;
            if (empty)
                handler.close();
        } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 1 && inElement) {
            inElement = false;
            handler.close();
        } else if (type == XML_READER_TYPE_ELEMENT && depth == 2 && inElement) {
            field = name ? name : "";
            text.clear();
            if (empty)
                handler.field(*std::exchange(field, std::nullopt), text);
        } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 2 && field) {
            handler.field(*std::exchange(field, std::nullopt), text);
        } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                    type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) &&
                   depth == 3 && field) {
            if (const xmlChar* value = xmlTextReaderConstValue(reader.get()))
                text += reinterpret_cast<const char*>(value);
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

// A field's value as read: nothing (the file has no such tag), a number or a text.
using FieldValue = std::variant<std::monostate, long long, std::string>;

// The property of a field's text; nothing when the text says the file has no such tag.
FieldValue valueOf(const std::string& text, Conversion conversion)
{
    if (text.empty())
        return {};
    const double number = sonvale::ascii::leadingNumber(text).value_or(0.0);
    switch (conversion) {
    case Conversion::Text:
        return text;
    case Conversion::Named:
        return isPlayersUnknown(text) ? FieldValue() : FieldValue(text);
    case Conversion::Stars: // 0 to 5 stars; the library's scale is 0 to 100
        return static_cast<long long>(std::lround(number * 20));
    case Conversion::DayNumber: // 0 is no date
        return number >= 1 ? FieldValue(yearOfDayNumber(static_cast<long long>(number))) : FieldValue();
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

// Reads the song entries of the track file into the library as they stream past; other entries,
// and songs the player hides because their file has gone, are left out. A field given twice in one
// entry counts once, with its last text that says something.
class SongReader {
public:
    explicit SongReader(Library& library) : library_(library) {}

    ElementHandler handler()
    {
        return {[this](const std::string& name, const std::string& type, const std::string&) {
                    open(name == "entry" && type == "song");
                },
                [this](std::string_view name, const std::string& text) { field(name, text); }, [this] { close(); }};
    }

private:
    void open(bool song)
    {
        inSong_ = song;
        hidden_ = false;
        id_.clear();
        values_.fill({});
    }

    void field(std::string_view name, const std::string& text)
    {
        if (!inSong_)
            return;
        if (name == "location")
            id_ = text;
        else if (name == "hidden" && text == "1")
            hidden_ = true;
        for (size_t i = 0; i < std::size(kFields); ++i) {
            if (name != kFields[i].element)
                continue;
            if (FieldValue value = valueOf(text, kFields[i].conversion); !std::holds_alternative<std::monostate>(value))
                values_[i] = std::move(value);
        }
    }

    void close()
    {
        const std::string location = localPathOf(id_);
        if (!inSong_ || hidden_ || location.empty())
            return;
        TextPool& texts = library_.texts;
        StoredTrack track{texts.add(id_), texts.add(location), static_cast<uint32_t>(library_.properties.size()), 0};
        // The player titles a file without a title after its name.
        const std::string fileName = fs::path(location).filename().string();
        for (size_t i = 0; i < std::size(kFields); ++i) {
            StoredProperty property{static_cast<uint8_t>(i), 0, {}};
            if (const auto* number = std::get_if<long long>(&values_[i]))
                property.number = *number;
            else if (const auto* text = std::get_if<std::string>(&values_[i]);
                     text && !(std::string_view(kFields[i].property) == "title" && *text == fileName))
                property.text = texts.add(*text);
            else
                continue;
            library_.properties.push_back(property);
            ++track.propertyCount;
        }
        library_.tracks.push_back(track);
    }

    Library& library_;
    bool inSong_ = false;
    bool hidden_ = false;
    std::string id_;
    std::array<FieldValue, std::size(kFields)> values_;
};

// Reads the static playlists of the playlist file into the library as they stream past. Automatic
// playlists are queries the player runs, and the play queue is no playlist: only static playlists
// list their tracks.
class PlaylistReader {
public:
    explicit PlaylistReader(Library& library) : library_(library) {}

    ElementHandler handler()
    {
        return {[this](const std::string& name, const std::string& type, const std::string& listName) {
                    reading_ = name == "playlist" && type == "static" && !listName.empty();
                    if (reading_)
                        library_.playlists.push_back({listName, {}});
                },
                [this](std::string_view name, const std::string& text) {
                    if (reading_ && name == "location")
                        library_.playlists.back().trackIds.push_back(library_.texts.add(text));
                },
                [this] { reading_ = false; }};
    }

private:
    Library& library_;
    bool reading_ = false;
};

// Orders the songs by id for lookups; of songs sharing an id the first one in the file is found.
void indexTracks(Library& library)
{
    library.tracksById.resize(library.tracks.size());
    std::iota(library.tracksById.begin(), library.tracksById.end(), 0u);
    std::stable_sort(library.tracksById.begin(), library.tracksById.end(), [&](uint32_t a, uint32_t b) {
        return library.texts[library.tracks[a].id] < library.texts[library.tracks[b].id];
    });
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
    SongReader songs(*library);
    std::string why = readElements(TQKitMusicLibraryPath(), songs.handler());
    fs::path unread = TQKitMusicLibraryPath();
    if (why.empty()) {
        unread = playlistsPath();
        PlaylistReader playlists(*library);
        why = readElements(unread, playlists.handler());
    }
    if (!why.empty()) {
        // Half a library would pass for the whole one: none counts.
        auto unreadable = std::make_shared<Library>();
        unreadable->stamps = std::move(library->stamps);
        unreadable->problem = "Rhythmbox's library file \"" + unread.string() + "\" cannot be read (" + why + ").";
        std::fprintf(stderr, "Sonvale: %s\n", unreadable->problem.c_str());
        return unreadable;
    }
    indexTracks(*library);
    library->texts.shrink();
    library->tracks.shrink_to_fit();
    library->properties.shrink_to_fit();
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

std::optional<TQKitMusicTrack> findTrack(const Library& library, std::string_view id)
{
    const auto found = std::lower_bound(library.tracksById.begin(), library.tracksById.end(), id,
                                        [&](uint32_t place, std::string_view wanted) {
                                            return library.texts[library.tracks[place].id] < wanted;
                                        });
    if (found == library.tracksById.end() || library.texts[library.tracks[*found].id] != id)
        return std::nullopt;
    const StoredTrack& stored = library.tracks[*found];
    TQKitMusicTrack track{std::string(id), std::string(library.texts[stored.location]), json::object()};
    for (uint32_t i = stored.firstProperty; i < stored.firstProperty + stored.propertyCount; ++i) {
        const StoredProperty& property = library.properties[i];
        const Field& field = kFields[property.field];
        const bool text = field.conversion == Conversion::Text || field.conversion == Conversion::Named;
        track.properties[field.property] = text ? json(library.texts[property.text]) : json(property.number);
    }
    return track;
}

std::vector<TQKitMusicTrack> tracksWithIds(const Library& library, const auto& ids, const auto& idText)
{
    std::vector<TQKitMusicTrack> tracks;
    for (const auto& id : ids) {
        if (std::optional<TQKitMusicTrack> track = findTrack(library, idText(id)))
            tracks.push_back(std::move(*track));
    }
    return tracks;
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
            return tracksWithIds(*library, playlist.trackIds, [&](TextRef id) { return library->texts[id]; });
    }
    return std::nullopt;
}

std::optional<TQKitMusicTrack> TQKitMusicTrackWithId(const std::string& id) { return findTrack(*currentLibrary(), id); }

std::vector<TQKitMusicTrack> TQKitMusicTracksWithIds(const std::vector<std::string>& ids)
{
    return tracksWithIds(*currentLibrary(), ids, [](const std::string& id) { return std::string_view(id); });
}
