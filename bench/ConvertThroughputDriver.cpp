// sonvale-convert-bench: converts the given files with the engine on all cores, each item in a
// conversion service as the application does, and prints "files <n> seconds <s>". A format with
// "+normalize" (mp3-vbr+normalize) adds EBU R128 loudness normalization to -18 LUFS. With --warm,
// the first file is converted alone first and the time is that of the batch of the others: the
// batch then finds the service host running, as the application's batches do (it starts the host
// at launch).
// sonvale-convert-bench-in-process, given "in-process" in place of the service, converts on the
// engine's own threads instead (see BenchItemRunner).
// Usage: sonvale-convert-bench [--warm] <service> <mp3-vbr|aac-256|alac|flac>[+normalize] <destination> <file>...

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchItemRunner.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConverter.h"
#include "tests/engine/ListWatcher.h"

using namespace sonvale::engine;

namespace {

// Converts `files` as one batch, printing its time if `timed`; false when it did not finish or an
// item failed.
bool convertBatch(TQKitConverter* converter, const BatchSettings& settings, const std::vector<std::string>& files,
                  bool timed)
{
    TQKitConversionList* list = nullptr;
    TQKitConversionListCreate(&list);
    TQKitConversionListSetBatchSettings(list, settings);
    bool finished = false;
    {
        sonvale::test::ListWatcher watcher(list);
        const auto start = std::chrono::steady_clock::now();
        TQKitConversionListAddSources(list, files, 0, 0);
        TQKitConversionStart(converter, list);
        finished = watcher.waitFinished(std::chrono::seconds(3600));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (timed)
            std::printf("files %zu seconds %.3f\n", TQKitConversionListSucceededCount(list), seconds);
    }
    const bool allConverted = TQKitConversionListSucceededCount(list) == TQKitConversionListItemCount(list);
    TQKitConversionListRelease(list);
    return finished && allConverted;
}

} // namespace

int main(int argc, char** argv)
{
    const char* program = argv[0];
    const bool warm = argc > 1 && std::string(argv[1]) == "--warm";
    if (warm) {
        --argc;
        ++argv;
    }
    if (argc < 5 + int(warm)) {
        std::fprintf(stderr, "usage: %s [--warm] <service|in-process> <mp3-vbr|aac-256|alac|flac>[+normalize] <destination> <file>...\n", program);
        return 2;
    }
    std::string format = argv[2];
    const std::string normalizeSuffix = "+normalize";
    const bool normalize = format.ends_with(normalizeSuffix);
    if (normalize)
        format.resize(format.size() - normalizeSuffix.size());
    BatchSettings settings;
    settings.destinationFolder = argv[3];
    settings.overwritePolicy = 0;
    settings.cueSheets = true; // an image with its sheet converts as its tracks
    if (format == "mp3-vbr")
        settings.output = {OutputFormat::Mp3, Mp3Options{.cbr = false, .vbrMinBitRate = 32, .vbrMaxBitRate = 320, .vbrQuality = 2}};
    else if (format == "aac-256")
        settings.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = 256, .bitRateMode = 1}};
    else if (format == "alac") // medium: compression level 1
        settings.output = {OutputFormat::M4a, M4aOptions{.codec = 43, .quality = 2}};
    else if (format == "flac") // medium: compression level 5
        settings.output = {OutputFormat::Flac, FlacOptions{.compressionLevel = 2}};
    else {
        std::fprintf(stderr, "unknown format %s\n", format.c_str());
        return 2;
    }
    if (normalize)
        settings.effects = {.normalization = sonvale::effects::NormalizationMethod::Loudness, .loudnessTargetLufs = -18};
    const std::vector<std::string> files(argv + 4 + int(warm), argv + argc);

    TQKitConverterOptions options;
    options.runner = sonvale::bench::benchItemRunner(argv[1]);
    if (!options.runner)
        return 2;
    TQKitConverter* converter = nullptr;
    TQKitConverterCreateWithOptions(&converter, options);
    bool converted = !warm || convertBatch(converter, settings, {argv[4]}, false);
    converted = convertBatch(converter, settings, files, true) && converted;
    TQKitConverterDestroy(&converter);
    return converted ? 0 : 1;
}
