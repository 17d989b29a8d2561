#include "engine/effects/TruePeakMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

// The loops marked with this get a copy for processors with wide registers (AVX2 and FMA), chosen
// when the program loads. A thread-sanitized build keeps them plain: the choice runs before the
// sanitizer's runtime is ready, and the program would crash as it starts.
#if defined(__SANITIZE_THREAD__)
#define SONVALE_WIDE_CLONES
#else
#define SONVALE_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif

namespace sonvale::effects {

namespace {

constexpr int kPhases = 8;

// The taps on each side of a moment that carry most of the interpolation's weight: summed as they
// are, they and the bound of the rest tell most quiet moments from loud ones in an eighth of the work.
constexpr int kNearTaps = 4;
static_assert(kNearTaps % 2 == 0, "the phase sums take taps in pairs");

// Where a high-quality resampler's passband ends, as a share of the sample rate.
constexpr double kBandTop = 0.456;

struct FilterShape {
    int latency;       // half the taps of a phase
    double kaiserBeta; // 0: a Hann window
    double cutoff;     // of the sinc, as a share of the sample rate
    // Each phase is raised to read no sine of the band under its amplitude: a meter that holds a
    // ceiling must not under-read what a precise one finds. Otherwise each phase has unit gain at DC.
    bool neverUnder;
};

// The precise filter passes the band as a high-quality resampler does: flat to kBandTop, closed
// from 0.5 on. The fast one ripples least over the band for its length.
FilterShape shapeOf(TruePeakMeter::Filter filter)
{
    return filter == TruePeakMeter::Filter::Fast ? FilterShape{TruePeakMeter::kLatency, 4.5, 0.5, true}
                                                 : FilterShape{64, 8.0, 0.478, false};
}

double windowAt(const FilterShape& shape, double distance)
{
    const double relative = distance / (shape.latency + 1);
    if (shape.kaiserBeta == 0.0)
        return 0.5 + 0.5 * std::cos(std::numbers::pi * relative);
    return std::cyl_bessel_i(0.0, shape.kaiserBeta * std::sqrt(std::max(0.0, 1.0 - relative * relative)))
           / std::cyl_bessel_i(0.0, shape.kaiserBeta);
}

double distanceOf(const FilterShape& shape, int tap, int phase)
{
    return 2 * shape.latency - 1 - tap - shape.latency + double(phase) / kPhases;
}

// The least gain over the band of one phase, on sines as dense as the filter's ripple needs.
double leastGainInBand(const FilterShape& shape, const std::vector<double>& coefficients, int phase)
{
    constexpr int kFrequencies = 1024;
    double least = INFINITY;
    for (int step = 0; step <= kFrequencies; ++step) {
        const double omega = 2 * std::numbers::pi * kBandTop * step / kFrequencies;
        double re = 0.0, im = 0.0;
        for (int tap = 0; tap < 2 * shape.latency; ++tap) {
            const double c = coefficients[static_cast<std::size_t>(tap * kPhases + phase)];
            re += c * std::cos(omega * distanceOf(shape, tap, phase));
            im += c * std::sin(omega * distanceOf(shape, tap, phase));
        }
        least = std::min(least, std::hypot(re, im));
    }
    return least;
}

// Tap j of phase p at [j * kPhases + p], taps in time order, oldest frame first: phase p gives the
// signal p/8 of a frame after the frame `latency` back, and tap j weighs the frame taps - 1 - j
// back. The phases of one tap lie side by side so that all eight are worked out at once.
std::vector<double> makeCoefficients(const FilterShape& shape)
{
    // Each phase is scaled to unit gain at DC so that a steady level reads as itself (then raised
    // where the shape asks). Phase 0 falls on the samples: exactly the sample `latency` back.
    const int taps = 2 * shape.latency;
    std::vector<double> coefficients(static_cast<std::size_t>(taps * kPhases));
    for (int phase = 0; phase < kPhases; ++phase) {
        double sum = 0.0;
        for (int tap = 0; tap < taps; ++tap) {
            const double distance = distanceOf(shape, tap, phase);
            double sinc = 0.0;
            if (distance == 0.0)
                sinc = 1.0;
            else if (phase != 0)
                sinc = std::sin(2 * std::numbers::pi * shape.cutoff * distance) / (std::numbers::pi * distance);
            coefficients[static_cast<std::size_t>(tap * kPhases + phase)] = sinc * windowAt(shape, distance);
            sum += sinc * windowAt(shape, distance);
        }
        for (int tap = 0; tap < taps; ++tap)
            coefficients[static_cast<std::size_t>(tap * kPhases + phase)] /= sum;
        if (shape.neverUnder && phase != 0) {
            const double least = leastGainInBand(shape, coefficients, phase);
            for (int tap = 0; tap < taps; ++tap)
                coefficients[static_cast<std::size_t>(tap * kPhases + phase)] /= least;
        }
    }
    return coefficients;
}

const std::vector<double>& coefficientsOf(TruePeakMeter::Filter filter)
{
    static const std::vector<double> fast = makeCoefficients(shapeOf(TruePeakMeter::Filter::Fast));
    static const std::vector<double> precise = makeCoefficients(shapeOf(TruePeakMeter::Filter::Precise));
    return filter == TruePeakMeter::Filter::Fast ? fast : precise;
}

// By phase, the most the taps farther than kNearTaps from the moment can add for each unit of the
// largest sample they weigh.
std::vector<double> farReachOf(const std::vector<double>& coefficients)
{
    const int taps = static_cast<int>(coefficients.size()) / kPhases;
    std::vector<double> reach(kPhases, 0.0);
    for (int tap = 0; tap < taps; ++tap)
        if (tap < taps / 2 - kNearTaps || tap >= taps / 2 + kNearTaps)
            for (int phase = 0; phase < kPhases; ++phase)
                reach[static_cast<std::size_t>(phase)] +=
                    std::fabs(coefficients[static_cast<std::size_t>(tap * kPhases + phase)]);
    return reach;
}

const std::vector<double>& farReachOf(TruePeakMeter::Filter filter)
{
    static const std::vector<double> fast = farReachOf(coefficientsOf(TruePeakMeter::Filter::Fast));
    static const std::vector<double> precise = farReachOf(coefficientsOf(TruePeakMeter::Filter::Precise));
    return filter == TruePeakMeter::Filter::Fast ? fast : precise;
}

// Four values side by side, as one wide register holds them: the eight phases of a moment are two.
// The helpers that pass them are always inlined, so no call passes one in a register the baseline
// build lacks.
#pragma GCC diagnostic ignored "-Wpsabi"
using FourLanes = double __attribute__((vector_size(4 * sizeof(double))));

struct PhaseSums {
    FourLanes low{};  // phases 0-3 (phase 0 falls on the frame itself)
    FourLanes high{}; // phases 4-7
};

[[gnu::always_inline]] inline FourLanes loadLanes(const double* values)
{
    FourLanes loaded;
    std::memcpy(&loaded, values, sizeof loaded);
    return loaded;
}

[[gnu::always_inline]] inline FourLanes magnitude(FourLanes value)
{
    return value < 0.0 ? -value : value;
}

[[gnu::always_inline]] inline FourLanes larger(FourLanes a, FourLanes b)
{
    return a > b ? a : b;
}

// The largest of `values`, four at a time; their count is a multiple of four.
[[gnu::always_inline]] inline double largestOf(const std::vector<double>& values)
{
    FourLanes largest = loadLanes(values.data());
    for (std::size_t index = 4; index < values.size(); index += 4)
        largest = larger(largest, loadLanes(values.data() + index));
    return std::max({largest[0], largest[1], largest[2], largest[3]});
}

// The eight phases of a moment, each summed over the taps [first, last) of a window, all eight at
// once. Even and odd taps go to sums of their own, so that an addition need not wait for the last.
[[gnu::always_inline]] inline PhaseSums sumPhases(const double* coefficients, const double* samples, int first,
                                                  int last)
{
    static_assert(kPhases == 8);
    PhaseSums even, odd;
    for (int tap = first; tap < last; tap += 2) {
        const double* phases = coefficients + tap * kPhases;
        even.low += loadLanes(phases) * samples[tap];
        even.high += loadLanes(phases + 4) * samples[tap];
        odd.low += loadLanes(phases + kPhases) * samples[tap + 1];
        odd.high += loadLanes(phases + kPhases + 4) * samples[tap + 1];
    }
    return {even.low + odd.low, even.high + odd.high};
}

double largestPhaseSum(const std::vector<double>& coefficients)
{
    std::array<double, kPhases> sums{};
    for (std::size_t index = 0; index < coefficients.size(); ++index)
        sums[index % kPhases] += std::fabs(coefficients[index]);
    return *std::max_element(sums.begin(), sums.end());
}

} // namespace

int TruePeakMeter::latencyOf(Filter filter)
{
    return shapeOf(filter).latency;
}

double TruePeakMeter::overshoot(Filter filter)
{
    static const double fast = largestPhaseSum(coefficientsOf(Filter::Fast));
    static const double precise = largestPhaseSum(coefficientsOf(Filter::Precise));
    return filter == Filter::Fast ? fast : precise;
}

TruePeakMeter::TruePeakMeter(int channels, double threshold, Filter filter)
    : channels_(channels),
      taps_(2 * latencyOf(filter)),
      coefficients_(coefficientsOf(filter)),
      overshoot_(overshoot(filter)),
      farReach_(farReachOf(filter)),
      threshold_(threshold),
      loudSample_(threshold / overshoot_),
      history_(static_cast<std::size_t>(channels * 2 * taps_), 0.0),
      frameLoudness_(static_cast<std::size_t>(taps_), 0.0),
      framesSinceLoud_(taps_)
{
}

// A frame counted as loud under the old threshold keeps the interpolation going a little longer
// than the new one asks: more work, never a peak missed.
void TruePeakMeter::raiseThreshold(double threshold)
{
    threshold_ = std::max(threshold_, threshold);
    loudSample_ = std::max(loudSample_, threshold / overshoot_);
}

double TruePeakMeter::pushAll(const double* frames, std::int64_t frameCount)
{
    double largest = 0.0;
    for (std::int64_t frame = 0; frame < frameCount;) {
        const double* next = frames + frame * channels_;
        const std::int64_t quiet = framesSinceLoud_ >= taps_ ? quietFrames(next, frameCount - frame) : 0;
        if (quiet == 0) {
            largest = std::max(largest, push(next));
            ++frame;
            continue;
        }
        // No moment of the stretch can pass the threshold, and their readings, their own samples,
        // are no larger than loudSample_: only the frames the window keeps are added.
        skip(next, quiet);
        largest = std::max(largest, samplePeak());
        frame += quiet;
    }
    return largest;
}

void TruePeakMeter::skip(const double* frames, std::int64_t frameCount)
{
    const std::int64_t kept = std::min<std::int64_t>(frameCount, taps_);
    newest_ = static_cast<int>((newest_ + (frameCount - kept)) % taps_);
    for (std::int64_t index = frameCount - kept; index < frameCount; ++index)
        add(frames + index * channels_);
}

// How many of the frames, from the first, are quiet (no sample above loudSample_), counted in
// stretches of a few frames whose test the compiler does at once; 0 when the first stretch is not.
SONVALE_WIDE_CLONES std::int64_t
TruePeakMeter::quietFrames(const double* frames, std::int64_t frameCount) const
{
    constexpr std::int64_t kStretch = 16;
    std::int64_t quiet = 0;
    for (; quiet + kStretch <= frameCount; quiet += kStretch) {
        const double* samples = frames + quiet * channels_;
        bool loud = false;
        for (std::int64_t index = 0; index < kStretch * channels_; ++index)
            loud |= std::fabs(samples[index]) > loudSample_;
        if (loud)
            break;
    }
    return quiet;
}

// A bound of each phase: the near taps summed as they are, the far ones at their largest magnitude
// times the loudest sample of the window, which is all they can add. Over music it rules out most
// moments whose samples are loud but whose phases stay well under the threshold.
SONVALE_WIDE_CLONES bool TruePeakMeter::mayPassThreshold() const
{
    if (threshold_ <= 0.0)
        return true;
    // The loudest sample so far bounds the window's without a look at it; that rules out much when
    // the threshold is the largest peak so far, as in an analysis, nothing when the stream is
    // louder than the threshold, as a limiter's often is.
    if (loudestEver_ <= threshold_ && !mayPassWith(loudestEver_))
        return false;
    return mayPassWith(largestOf(frameLoudness_));
}

// Whether a phase between the frames may pass with the far taps at `loudest`.
[[gnu::always_inline]] inline bool TruePeakMeter::mayPassWith(double loudest) const
{
    // A hair of room for the rounding that the full sums and these ones do differently.
    const double limit = threshold_ * (1.0 - 1e-12);
    const int first = taps_ / 2 - kNearTaps;
    const FourLanes farLow = loadLanes(farReach_.data()) * loudest;
    const FourLanes farHigh = loadLanes(farReach_.data() + 4) * loudest;
    for (int channel = 0; channel < channels_; ++channel) {
        const PhaseSums near = sumPhases(coefficients_.data(), window(channel), first, first + 2 * kNearTaps);
        const auto low = magnitude(near.low) + farLow > limit;
        const auto high = magnitude(near.high) + farHigh > limit;
        // Phase 0, the frame itself, is the sample peak's to answer.
        if ((low[1] | low[2] | low[3] | high[0] | high[1] | high[2] | high[3]) != 0)
            return true;
    }
    return false;
}

// Most of what metering costs is here: where the processor has wider registers and fused
// multiply-adds, a copy built for them works out the phases in a fraction of the time.
SONVALE_WIDE_CLONES double TruePeakMeter::interpolatedPeak() const
{
    // Phase 0 gives back the samples themselves: the lanes hold the sample peak too.
    FourLanes loudest{};
    for (int channel = 0; channel < channels_; ++channel) {
        const PhaseSums sums = sumPhases(coefficients_.data(), window(channel), 0, taps_);
        loudest = larger(loudest, larger(magnitude(sums.low), magnitude(sums.high)));
    }
    return std::max({loudest[0], loudest[1], loudest[2], loudest[3]});
}

} // namespace sonvale::effects
