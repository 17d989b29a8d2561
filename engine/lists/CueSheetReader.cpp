#include "engine/lists/CueSheetReader.h"

#include "engine/lists/CueSheetPrescan.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/FileTypeWords.h"

#include <cerrno>
#include <fcntl.h>
#include <libcue.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace sonvale::lists {
namespace {

constexpr const char* kNoTracks = "The CUE sheet is malformed or lists no tracks";

// 100 hours of audio; anything past it is a corrupt position, not a real disc.
constexpr long kMaxFrame = 100L * 3600 * CueTrack::kFramesPerSecond;

std::mutex& libcueLock()
{
    static std::mutex lock;
    return lock;
}

struct CdDeleter {
    void operator()(Cd* cd) const { cd_delete(cd); }
};
using CdPtr = std::unique_ptr<Cd, CdDeleter>;

// libcue prints "NN: syntax error" on standard error and leaks its disc record for every sheet it
// fails to parse, and its scanner may keep the state a broken sheet left it in, so that the next
// sheet loses its first line. A short-lived child process tries the sheet's parts first, so that
// this process only hands libcue parts it parses; a sheet that crashes libcue takes only the child.
bool libcueParses(const std::vector<std::string>& parts)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        for (const std::string& part : parts) {
            Cd* cd = cue_parse_string(part.c_str());
            if (!cd || cd_get_ntrack(cd) <= 0)
                ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The parsed parts, in order; none when any part does not parse.
std::vector<CdPtr> parseWithLibcue(const std::vector<std::string>& parts)
{
    std::lock_guard guard(libcueLock());
    std::vector<CdPtr> parsed;
    if (!libcueParses(parts))
        return parsed;
    for (const std::string& part : parts)
        parsed.emplace_back(cue_parse_string(part.c_str()));
    return parsed;
}

std::string textOf(const char* value)
{
    return value ? std::string(value) : std::string();
}

std::string cdtextField(Cdtext* cdtext, Pti field)
{
    return cdtext ? textOf(cdtext_get(field, cdtext)) : std::string();
}

// A FILE name as the sheet gives it, relative to the sheet's folder. Sheets written on other
// systems may name the image with a folder of that system; the image beside the sheet is meant.
std::filesystem::path locateImage(const std::filesystem::path& folder, const std::string& name)
{
    std::filesystem::path path = std::filesystem::path(name);
    if (path.is_relative())
        path = folder / path;
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return path;
    const auto cut = name.find_last_of("/\\");
    if (cut != std::string::npos)
        return folder / name.substr(cut + 1);
    return path;
}

// A sheet written in a legacy set (`charset`, empty for UTF-8) names its image with the bytes the
// image's name has on the disk beside it: the name is looked for in those bytes first, then as
// text.
std::filesystem::path resolveImage(const std::filesystem::path& folder, const std::string& name,
                                   const std::string& charset)
{
    if (!charset.empty()) {
        const std::string own = TextDecoder::encode(name, charset);
        std::error_code error;
        if (!own.empty() && own != name)
            if (std::filesystem::path path = locateImage(folder, own); std::filesystem::exists(path, error))
                return path;
    }
    return locateImage(folder, name);
}

CueAlbum albumOf(const Cd* cd, const CueSheetPrescan& prescan)
{
    Cdtext* cdtext = cd_get_cdtext(cd);
    CueAlbum album;
    album.title = cdtextField(cdtext, PTI_TITLE);
    album.performer = cdtextField(cdtext, PTI_PERFORMER);
    album.songwriter = cdtextField(cdtext, PTI_SONGWRITER);
    album.genre = cdtextField(cdtext, PTI_GENRE);
    if (Rem* rem = cd_get_rem(cd))
        album.date = textOf(rem_get(REM_DATE, rem));
    album.discId = prescan.discId().empty() ? cdtextField(cdtext, PTI_DISC_ID) : prescan.discId();
    album.comment = prescan.comment();
    album.discNumber = prescan.discNumber();
    if (!album.discNumber.empty() && !prescan.totalDiscs().empty())
        album.discNumber += "/" + prescan.totalDiscs();
    return album;
}

// A track's INDEX 00 and INDEX 01 as libcue read them, negative when missing.
struct TrackIndexes {
    long index0 = -1;
    long index1 = -1;
};

// Sets where each track starts and ends within its image; see CueTrack.
Status placeTracks(const std::vector<TrackIndexes>& indexes, std::vector<CueTrack>& tracks)
{
    std::map<std::filesystem::path, size_t> lastTrackOfImage;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const auto [index0, index1] = indexes[i];
        const std::string name = "Track " + std::to_string(tracks[i].number);
        if (index1 < 0)
            return Status::failure(name + " of the CUE sheet has no INDEX 01");
        if (index1 > kMaxFrame)
            return Status::failure(name + " of the CUE sheet starts past 100 hours");

        CueTrack& current = tracks[i];
        const auto previous = lastTrackOfImage.find(current.imageFile);
        if (previous == lastTrackOfImage.end()) {
            current.startFrame = index0 >= 0 && index0 < index1 ? index0 : index1;
        } else {
            CueTrack& before = tracks[previous->second];
            if (index1 <= before.startFrame)
                return Status::failure(name + " of the CUE sheet does not start after the " +
                                       "track before it");
            before.endFrame = index1;
            current.startFrame = index1;
        }
        lastTrackOfImage[current.imageFile] = i;
    }
    return Status::success();
}

} // namespace

CueSheetReader::CueSheetReader(TextDecoder decoder) : decoder_(std::move(decoder)) {}

Status CueSheetReader::readFile(const std::filesystem::path& sheetPath, CueSheet& sheet) const
{
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(sheetPath, sizeError);
    if (!sizeError && size > kMaxSheetBytes)
        return Status::failure("\"" + sheetPath.filename().string() +
                               "\" is too large to be a CUE sheet");
    std::string readError;
    const std::optional<std::string> bytes = readWholeFile(sheetPath, &readError);
    if (!bytes)
        return Status::failure("Cannot read the CUE sheet \"" + sheetPath.string() + "\"" +
                               (readError.empty() ? std::string() : ": " + readError));

    CueSheet parsed;
    if (Status status = readBytes(*bytes, sheetPath.parent_path(), parsed); !status)
        return Status::failure("\"" + sheetPath.filename().string() + "\": " + status.message());
    for (const auto& image : parsed.imageFiles()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(image, error)) {
            const std::string what = specialFileInWords(image);
            return Status::failure("The CUE sheet \"" + sheetPath.filename().string() +
                                   "\" names the image \"" + image.filename().string() + "\", which " +
                                   (what.empty() ? "does not exist" : "is " + what));
        }
        if (std::filesystem::equivalent(image, sheetPath, error))
            return Status::failure("The CUE sheet \"" + sheetPath.filename().string() +
                                   "\" names itself as its image instead of an audio file");
    }
    sheet = std::move(parsed);
    return Status::success();
}

Status CueSheetReader::readEmbedded(std::string_view text, const std::filesystem::path& imagePath,
                                    CueSheet& sheet) const
{
    CueSheet parsed;
    if (Status status = readBytes(text, imagePath.parent_path(), parsed); !status)
        return status;
    if (parsed.imageFiles().size() > 1)
        return Status::failure("The CUE sheet inside \"" + imagePath.filename().string() +
                               "\" describes more than one image");
    for (CueTrack& track : parsed.tracks)
        track.imageFile = imagePath;
    sheet = std::move(parsed);
    return Status::success();
}

Status CueSheetReader::readBytes(std::string_view bytes, const std::filesystem::path& folder,
                                 CueSheet& sheet) const
{
    if (bytes.size() > kMaxSheetBytes)
        return Status::failure("The text is too large to be a CUE sheet");
    std::string text, charset;
    if (Status status = decoder_.decode(bytes, text, &charset); !status)
        return status;
    CueSheetPrescan prescan;
    if (Status status = prescan.scan(text); !status)
        return status;
    if (prescan.trackNumbers().empty())
        return Status::failure(kNoTracks);

    const std::vector<CdPtr> parts = parseWithLibcue(prescan.libcueParts());
    if (parts.empty())
        return Status::failure(kNoTracks);

    CueSheet parsed;
    parsed.album = albumOf(parts.front().get(), prescan);
    std::vector<TrackIndexes> indexes;
    for (const CdPtr& cd : parts) {
        const int trackCount = cd_get_ntrack(cd.get());
        for (int i = 1; i <= trackCount; ++i) {
            const Track* track = cd_get_track(cd.get(), i);
            const int position = static_cast<int>(parsed.tracks.size()) + 1;
            CueTrack entry;
            entry.number = position;
            if (position <= static_cast<int>(prescan.trackNumbers().size()))
                entry.number = prescan.trackNumbers()[size_t(position) - 1];
            if (entry.number <= 0)
                entry.number = position;
            const std::string file = textOf(track_get_filename(track));
            if (file.empty())
                return Status::failure("Track " + std::to_string(entry.number) +
                                       " of the CUE sheet has no FILE");
            entry.imageFile = resolveImage(folder, file, charset);
            Cdtext* cdtext = track_get_cdtext(track);
            entry.title = cdtextField(cdtext, PTI_TITLE);
            entry.performer = cdtextField(cdtext, PTI_PERFORMER);
            if (entry.performer.empty())
                entry.performer = parsed.album.performer;
            entry.songwriter = cdtextField(cdtext, PTI_SONGWRITER);
            entry.isrc = textOf(track_get_isrc(track));
            parsed.tracks.push_back(std::move(entry));
            indexes.push_back({track_get_index(track, 0), track_get_index(track, 1)});
        }
    }
    if (parsed.tracks.size() != prescan.trackNumbers().size())
        return Status::failure(kNoTracks);
    if (Status status = placeTracks(indexes, parsed.tracks); !status)
        return status;
    sheet = std::move(parsed);
    return Status::success();
}

} // namespace sonvale::lists
