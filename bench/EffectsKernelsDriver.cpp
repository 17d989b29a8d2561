// sonvale-effects-kernels: times the inner loops of loudness normalization alone, over the given
// audio files decoded to floats once: the loudness meter (with libebur128 beside it), the true-peak
// meter as the analysis pass runs it (threshold raised to the peak so far) and as a ceiling check
// runs it (threshold 1 dB under -1 dBTP), and the peak limiter at -1 dBTP on the music raised 6 dB.
// Each figure is the median of the rounds, in nanoseconds of this thread's CPU time a frame (time
// spent waiting for a core on a busy machine left out).
// Usage: sonvale-effects-kernels <rounds> <file>...

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <ebur128.h>
#include <time.h>

#include "engine/effects/IntegratedLoudnessMeter.h"
#include "engine/effects/PeakLimiter.h"
#include "engine/effects/TruePeakMeter.h"
#include "tests/engine/AudioTestFiles.h"

using namespace sonvale;
using namespace sonvale::effects;

namespace {

constexpr std::size_t kChunkFrames = 4096;

struct Piece {
    FloatAudioFormat format;
    std::vector<double> samples;
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / format.channels; }
};

// Calls `take(piece, first frame, frame count)` chunk by chunk, as the engine hands the effects
// its frames.
void inChunks(const Piece& piece, const std::function<void(const double*, std::int64_t)>& take)
{
    for (std::int64_t frame = 0; frame < piece.frames(); frame += kChunkFrames)
        take(piece.samples.data() + frame * piece.format.channels,
             std::min<std::int64_t>(kChunkFrames, piece.frames() - frame));
}

double sink = 0.0; // keeps the results alive

double threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

void timeKernel(const char* name, int rounds, const std::vector<Piece>& pieces, const std::function<void(const Piece&)>& run)
{
    std::int64_t frames = 0;
    for (const Piece& piece : pieces)
        frames += piece.frames();
    std::vector<double> nanoseconds;
    for (int round = 0; round < rounds; ++round) {
        const double start = threadCpuNanoseconds();
        for (const Piece& piece : pieces)
            run(piece);
        nanoseconds.push_back((threadCpuNanoseconds() - start) / static_cast<double>(frames));
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    std::printf("%-28s %7.2f ns/frame (min %.2f, max %.2f)\n", name, nanoseconds[nanoseconds.size() / 2],
                nanoseconds.front(), nanoseconds.back());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <rounds> <file>...\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    std::vector<Piece> pieces;
    for (int arg = 2; arg < argc; ++arg) {
        test::DecodedAudio audio = test::decodeAudio(argv[arg]);
        if (audio.samples.empty()) {
            std::fprintf(stderr, "cannot decode %s\n", argv[arg]);
            return 1;
        }
        pieces.push_back({{audio.sampleRate, audio.channels}, std::move(audio.samples)});
    }
    const double ceiling = std::pow(10.0, -1.0 / 20.0);

    timeKernel("libebur128 integrated", rounds, pieces, [](const Piece& piece) {
        ebur128_state* state = ebur128_init(static_cast<unsigned>(piece.format.channels),
                                            static_cast<unsigned long>(piece.format.sampleRate),
                                            EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
        inChunks(piece, [&](const double* frames, std::int64_t count) {
            ebur128_add_frames_double(state, frames, static_cast<std::size_t>(count));
        });
        double lufs = 0.0;
        ebur128_loudness_global(state, &lufs);
        sink += lufs;
        ebur128_destroy(&state);
    });
    timeKernel("loudness meter", rounds, pieces, [](const Piece& piece) {
        const auto meter = IntegratedLoudnessMeter::create(piece.format);
        inChunks(piece, [&](const double* frames, std::int64_t count) { meter->add(frames, count); });
        sink += meter->integratedLoudness().value_or(0.0);
    });
    timeKernel("true peak, analysis", rounds, pieces, [](const Piece& piece) {
        TruePeakMeter meter(piece.format.channels);
        double peak = 0.0;
        inChunks(piece, [&](const double* frames, std::int64_t count) {
            const double value = meter.pushAll(frames, count);
            if (value > peak) {
                peak = value;
                meter.raiseThreshold(peak);
            }
        });
        sink += peak;
    });
    timeKernel("true peak, ceiling check", rounds, pieces, [ceiling](const Piece& piece) {
        TruePeakMeter meter(piece.format.channels, ceiling * std::pow(10.0, -1.0 / 20.0));
        double peak = 0.0;
        inChunks(piece, [&](const double* frames, std::int64_t count) {
            for (std::int64_t frame = 0; frame < count; ++frame)
                peak = std::max(peak, meter.push(frames + frame * piece.format.channels));
        });
        sink += peak;
    });
    timeKernel("peak limiter, +6 dB", rounds, pieces, [ceiling](const Piece& piece) {
        PeakLimiter limiter(piece.format, ceiling);
        std::vector<double> gained, out;
        inChunks(piece, [&](const double* frames, std::int64_t count) {
            gained.assign(frames, frames + count * piece.format.channels);
            for (double& sample : gained)
                sample *= 2.0;
            out.clear();
            limiter.process(gained.data(), count, out);
        });
        sink += out.empty() ? 0.0 : out.back();
    });
    return sink == 12345.678 ? 1 : 0;
}
