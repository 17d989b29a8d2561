// sonvale-aac-joins: how close to one continuous encode the tracks of a CUE image, split to AAC at an
// average bit rate, join again. Converts the image as its tracks and whole with the engine, decodes
// them with FFmpeg and prints a line a join: the coding error (decoded minus original, in dB under
// the music) over a frame (1,024 samples) on each side of the join, of the tracks back to back, of
// the continuous encode, and of the same-grid references: continuous encodes of the image after as
// much silence as the encode the tracks are cut from bridged before the join (the coder's frames
// then lie on the music as they do before the join) and before and at it (as they do after it),
// and the same a frame later still (the same grid after other music: what the coder's history does).
// A join over the continuous encode by about as much as over its same-grid reference misses only
// where the frames lie; over the continuous encode alone, by what the bridge does.
// Each line ends "over <dB> over-same-grid <dB>": how far the join is over the continuous encode and
// over the same-grid references, the frames before the join from the one, after it from the other.
// Usage: sonvale-aac-joins <work folder> <kbps, 0 automatic> <sheet.cue>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/SharedEncodeLayout.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConverter.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ListWatcher.h"
#include "tests/support/InProcessItemRunner.h"

using namespace sonvale::engine;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kAacFrame = 1024;

// The image a sheet names and its tracks' starts, in CD frames.
struct Sheet {
    fs::path image;
    std::vector<int64_t> startsCd;
};

Sheet readSheet(const fs::path& path)
{
    Sheet sheet;
    std::ifstream in(path);
    const std::regex file(R"re(^\s*FILE\s+"([^"]+)")re"), index(R"(^\s*INDEX\s+01\s+(\d+):(\d+):(\d+))");
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, match, file))
            sheet.image = path.parent_path() / match[1].str();
        else if (std::regex_search(line, match, index))
            sheet.startsCd.push_back((std::stoll(match[1]) * 60 + std::stoll(match[2])) * 75 + std::stoll(match[3]));
    }
    return sheet;
}

// Converts the sources into `destination` with the engine, in this process; the results decoded by
// FFmpeg, in the order of their names.
std::vector<sonvale::test::DecodedAudio> convert(TQKitConverter* converter, BatchSettings settings,
                                                 const std::vector<std::string>& sources, const fs::path& destination,
                                                 std::vector<fs::path>* paths = nullptr)
{
    fs::remove_all(destination);
    fs::create_directories(destination);
    settings.destinationFolder = destination;
    TQKitConversionList* list = nullptr;
    TQKitConversionListCreate(&list);
    TQKitConversionListSetBatchSettings(list, settings);
    {
        sonvale::test::ListWatcher watcher(list);
        TQKitConversionListAddSources(list, sources, 0, 0);
        TQKitConversionStart(converter, list);
        watcher.waitFinished(std::chrono::seconds(3600));
    }
    TQKitConversionListRelease(list);
    std::vector<fs::path> results;
    for (const auto& entry : fs::recursive_directory_iterator(destination))
        if (entry.is_regular_file())
            results.push_back(entry.path());
    std::sort(results.begin(), results.end());
    std::vector<sonvale::test::DecodedAudio> decoded;
    for (const fs::path& result : results)
        decoded.push_back(sonvale::test::decodeAudio(result));
    if (paths)
        *paths = results;
    return decoded;
}

// The coding error of decoded audio over some frames, against the original's energy there.
struct Error {
    double error = 0, music = 0;
    Error& add(const std::vector<double>& original, const std::vector<double>& decoded, int64_t from, int64_t to)
    {
        for (size_t i = size_t(from) * 2; i < size_t(to) * 2 && i < decoded.size(); ++i) {
            error += (decoded[i] - original[i]) * (decoded[i] - original[i]);
            music += original[i] * original[i];
        }
        return *this;
    }
    double db() const { return 10 * std::log10(error / music); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <work folder> <kbps, 0 automatic> <sheet.cue>\n", argv[0]);
        return 2;
    }
    const fs::path work = argv[1];
    const int kbps = std::atoi(argv[2]);
    const fs::path sheetPath = argv[3];
    const Sheet sheet = readSheet(sheetPath);
    const sonvale::test::DecodedAudio image = sonvale::test::decodeAudio(sheet.image);
    if (image.channels != 2 || sheet.startsCd.size() < 2) {
        std::fprintf(stderr, "%s: a stereo image with two tracks or more is needed\n", sheetPath.c_str());
        return 1;
    }
    const std::vector<double>& original = image.samples;
    const int rate = image.sampleRate;
    const int64_t frames = int64_t(original.size()) / 2;
    std::vector<int64_t> starts;
    for (const int64_t cd : sheet.startsCd)
        starts.push_back(cd * rate / 75);

    TQKitConverterOptions options;
    options.runner = std::make_shared<InProcessItemRunner>();
    options.workers = 1;
    TQKitConverter* converter = nullptr;
    TQKitConverterCreateWithOptions(&converter, options);
    BatchSettings settings;
    settings.overwritePolicy = 0;
    settings.stripTags = true;
    settings.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = kbps, .bitRateMode = 2}};

    settings.cueSheets = true;
    std::vector<double> joined;
    for (const auto& track : convert(converter, settings, {sheetPath.string()}, work / "tracks"))
        joined.insert(joined.end(), track.samples.begin(), track.samples.end());
    settings.cueSheets = false;
    std::vector<fs::path> wholePaths;
    const auto whole = convert(converter, settings, {sheet.image.string()}, work / "whole", &wholePaths);
    if (joined.size() != original.size() || whole.size() != 1 || whole[0].samples.size() != original.size()) {
        std::fprintf(stderr, "%s: the tracks or the whole encode do not last the image (%zu, %zu of %zu frames)\n",
                     sheetPath.c_str(), joined.size() / 2, whole.empty() ? 0 : whole[0].samples.size() / 2,
                     size_t(frames));
        TQKitConverterDestroy(&converter);
        return 1;
    }
    const std::vector<double>& continuous = whole[0].samples;

    // The image after `shift` frames of silence, encoded whole, decoded and the silence cut off again.
    std::map<int64_t, std::vector<double>> shifted{{0, continuous}};
    const auto shiftedBy = [&](int64_t shift) -> const std::vector<double>& {
        if (auto found = shifted.find(shift); found != shifted.end())
            return found->second;
        std::vector<double> later(size_t(shift) * 2, 0.0);
        later.insert(later.end(), original.begin(), original.end());
        const fs::path wav = work / ("shifted-" + std::to_string(shift)) / "image.wav";
        sonvale::test::writeWav(wav, later, rate, 2, 24);
        auto decoded = convert(converter, settings, {wav.string()}, work / ("shifted-" + std::to_string(shift) + "-out"));
        std::vector<double> samples;
        if (decoded.size() == 1 && decoded[0].samples.size() == later.size())
            samples.assign(decoded[0].samples.begin() + shift * 2, decoded[0].samples.end());
        return shifted[shift] = samples;
    };

    const SharedEncodeLayout layout(starts, sonvale::test::primingOf(wholePaths[0]), int(kAacFrame));
    const std::string name = sheetPath.parent_path().filename().string();
    for (size_t join = 1; join < starts.size(); ++join) {
        const int64_t at = starts[join];
        if (at - kAacFrame < 0 || at + kAacFrame > frames)
            continue;
        const int64_t before = layout.trackEnd(at) - at, after = layout.trackStart(at) - at;
        const auto error = [&](const std::vector<double>& decoded, int64_t from, int64_t to) {
            return decoded.empty() ? NAN : Error().add(original, decoded, from, to).db();
        };
        // The frames before the join from one reference, those after it from the other.
        const auto sameGrid = [&](int64_t later) {
            const std::vector<double>&gridBefore = shiftedBy(before + later), &gridAfter = shiftedBy(after + later);
            return gridBefore.empty() || gridAfter.empty()
                       ? NAN
                       : Error()
                             .add(original, gridBefore, at - kAacFrame, at)
                             .add(original, gridAfter, at, at + kAacFrame)
                             .db();
        };
        const double joinDb = error(joined, at - kAacFrame, at + kAacFrame);
        const double continuousDb = error(continuous, at - kAacFrame, at + kAacFrame);
        const double gridDb = sameGrid(0), gridLaterDb = sameGrid(kAacFrame);
        std::printf("%s %d Hz %s kbps join %zu at %lld bridge %lld: last frame %.1f dB (continuous %.1f, same grid "
                    "%.1f), first frame %.1f dB (continuous %.1f, same grid %.1f); join %.1f dB, continuous %.1f dB, "
                    "same grid %.1f dB (a frame later %.1f dB); over %.2f over-same-grid %.2f\n",
                    name.c_str(), rate, kbps ? std::to_string(kbps).c_str() : "auto", join, (long long)at,
                    (long long)(after - before), error(joined, at - kAacFrame, at),
                    error(continuous, at - kAacFrame, at), error(shiftedBy(before), at - kAacFrame, at),
                    error(joined, at, at + kAacFrame), error(continuous, at, at + kAacFrame),
                    error(shiftedBy(after), at, at + kAacFrame), joinDb, continuousDb, gridDb, gridLaterDb,
                    joinDb - continuousDb,
                    joinDb - gridDb);
    }
    TQKitConverterDestroy(&converter);
    return 0;
}
