// sonvale-lossy-overshoot: how far each lossy setting takes the true peak of what a player decodes
// above the true peak of what the coder was given. Converts the file to every setting below, with no
// effects, and prints a line a setting: "<setting> rate <Hz> given <dBTP> decoded <dBTP> over <dB>",
// both peaks read with the precise filter, the given one from the file at the result's rate.
// Usage: sonvale-lossy-overshoot <work folder> <file>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/DecodedStream.h"
#include "engine/ItemConverter.h"
#include "engine/effects/TruePeakMeter.h"

using namespace sonvale::engine;
using sonvale::effects::TruePeakMeter;

namespace {

struct Setting {
    std::string name;
    OutputSettings output;
};

std::vector<Setting> lossySettings()
{
    std::vector<Setting> settings;
    for (const int kbps : {8, 16, 32, 64, 128, 192, 320})
        settings.push_back({"mp3-cbr" + std::to_string(kbps),
                            {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = kbps}}});
    for (const int quality : {0, 2, 5, 9})
        settings.push_back({"mp3-v" + std::to_string(quality),
                            {OutputFormat::Mp3, Mp3Options{.vbrMinBitRate = 8, .vbrQuality = quality}}});
    for (const int kbps : {16, 32, 64, 128, 256, 320})
        settings.push_back({"aac-" + std::to_string(kbps),
                            {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = kbps, .bitRateMode = 2}}});
    for (const int quality : {1, 3})
        settings.push_back({"aac-vbr-q" + std::to_string(quality),
                            {OutputFormat::M4a, M4aOptions{.codec = 37, .quality = quality, .bitRateMode = 4}}});
    return settings;
}

// The precise true peak of the file decoded at `rate` and `channels` (0: as it is), with the
// threshold raised to the peak so far as the analysis pass does; negative when it can't be read.
double truePeakOf(const std::string& path, int rate = 0, int channels = 0)
{
    DecodedStream stream(nullptr);
    if (!stream.open(path, std::nullopt))
        return -1;
    rate = rate > 0 ? rate : stream.info().sampleRate;
    channels = channels > 0 ? channels : stream.info().channels;
    stream.startOutput(rate, channels, 0);
    TruePeakMeter meter(channels, 0.0, TruePeakMeter::Filter::Precise);
    double peak = 0;
    const auto take = [&](const std::vector<double>& block) {
        const double value = meter.pushAll(block.data(), static_cast<std::int64_t>(block.size()) / channels);
        if (value > peak) {
            peak = value;
            meter.raiseThreshold(peak);
        }
    };
    std::vector<double> block;
    for (bool end = false;;) {
        if (!stream.read(block, end))
            return -1;
        if (end)
            break;
        take(block);
    }
    take(std::vector<double>(static_cast<std::size_t>(2 * meter.latency() * channels), 0.0));
    return peak;
}

double decibels(double amplitude) { return 20 * std::log10(amplitude); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <work folder> <file>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path work = argv[1];
    const std::string source = argv[2];
    for (const Setting& setting : lossySettings()) {
        const std::string result = (work / (setting.name + "-result")).string();
        const ItemJob job{.sourcePath = source, .outputPath = result, .settings = setting.output};
        if (!ItemConverter::run(job, nullptr, nullptr).status) {
            std::printf("%s failed\n", setting.name.c_str());
            continue;
        }
        DecodedStream decoded(nullptr);
        if (!decoded.open(result, std::nullopt))
            continue;
        const double given = truePeakOf(source, decoded.info().sampleRate, decoded.info().channels);
        const double out = truePeakOf(result);
        std::printf("%s rate %d given %.2f decoded %.2f over %.2f\n", setting.name.c_str(), decoded.info().sampleRate,
                    decibels(given), decibels(out), decibels(out) - decibels(given));
    }
    return 0;
}
