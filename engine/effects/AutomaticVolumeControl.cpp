#include "engine/effects/AutomaticVolumeControl.h"

#include "engine/effects/EbuR128Meter.h"
#include "engine/effects/EffectsPlan.h"
#include "engine/effects/SpectralFlatness.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sonvale::effects {

namespace {

constexpr double kStepSeconds = 0.1;
// A step's level is that of the 400 ms ending with it: the beats of steady music stay within it.
constexpr std::size_t kLevelSteps = 4;
constexpr std::int64_t kMedianRadius = 10;  // steps on each side whose asks make a step's gain
constexpr std::int64_t kSmoothingRadius = 5; // steps on each side averaged into the curve
constexpr double kMostGain = 10.0;         // +20 dB
constexpr double kAbsoluteGate = -70.0;    // LUFS, or dBFS of a peak
constexpr double kRelativeGate = 10.0;     // dB under the programme around a step
constexpr std::int64_t kGateRadius = 15;   // steps on each side that make the programme's level
// Steps on each side whose loudest programme a step is measured against too: the middle of a pause
// of five seconds lies within 2.5 s of the speech before or after it.
constexpr std::int64_t kProgrammeReach = 25;
// How far under that programme a step is a pause: deeper than the 20 dB between the loud and the
// soft turns of music, which are each brought to the target.
constexpr double kPauseDepth = 22.0;
// Spectral flatness from which a step counts as noise: pink noise and hiss lie above it, voices and
// instruments far under it.
constexpr double kNoiseFlatness = 0.2;
// A step is heard in blocks of 20 ms: short enough that the gaps between syllables and words show
// as blocks of the room's noise alone, long enough to hold a period of mains hum.
constexpr std::int64_t kBlocksPerStep = 5;
// The room's noise, whatever its spectrum, is what fills the programme's gaps: a step this far under
// the loudest around it whose sound lies near the quietest blocks of that programme (its floor) is
// a pause. A soft turn of music lies well under its loud turn's quietest blocks, and is raised.
// The floor is made of the steps within kFloorReach on each side: the middle of a pause of five
// seconds hears a second of the speech on each side, whose sound is known before its ask is due.
constexpr std::int64_t kFloorReach = 35;
static_assert(kFloorReach <= kProgrammeReach + kGateRadius);
constexpr double kFloorDepth = 15.0;     // dB under the loudest step within kFloorReach
constexpr double kFloorLoudSteps = 10.0; // dB under that loudest step, the steps whose blocks make the floor
constexpr double kFloorPercentile = 0.2; // of those steps' quietest blocks: the gaps among them
constexpr double kUnderFloor = 6.0;      // dB a pause's noise may lie under the floor (low noise varies)
constexpr double kOverFloor = 8.0;       // and over it

double peakOf(const std::vector<double>& samples)
{
    double peak = 0.0;
    for (const double sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// The median of the values present among those of steps [from, to], which a deque holds from step
// `first` on; none when no value is present. `scratch` saves an allocation per call.
std::optional<double> medianOf(const std::deque<std::optional<double>>& values, std::int64_t first,
                               std::int64_t from, std::int64_t to, std::vector<double>& scratch)
{
    scratch.clear();
    for (std::int64_t index = std::max(from, first); index <= to; ++index)
        if (const auto& value = values[static_cast<std::size_t>(index - first)])
            scratch.push_back(*value);
    if (scratch.empty())
        return std::nullopt;
    const auto middle = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
    std::nth_element(scratch.begin(), middle, scratch.end());
    return *middle;
}

// The power in dB of a step's typical 20 ms block (its median) and of its quietest one.
AutomaticVolumeControl::StepSound soundOf(const std::vector<double>& step, int channels)
{
    const auto frames = static_cast<std::int64_t>(step.size()) / channels;
    std::array<double, kBlocksPerStep> powers{};
    for (std::int64_t block = 0; block < kBlocksPerStep; ++block) {
        const auto from = static_cast<std::size_t>(frames * block / kBlocksPerStep * channels);
        const auto to = static_cast<std::size_t>(frames * (block + 1) / kBlocksPerStep * channels);
        double sum = 0.0;
        for (std::size_t sample = from; sample < to; ++sample)
            sum += step[sample] * step[sample];
        powers[static_cast<std::size_t>(block)] =
            to > from ? 10.0 * std::log10(sum / static_cast<double>(to - from)) : -INFINITY;
    }
    std::sort(powers.begin(), powers.end());
    return {powers[kBlocksPerStep / 2], powers.front()};
}

} // namespace

std::unique_ptr<AutomaticVolumeControl> AutomaticVolumeControl::forPeakTarget(const FloatAudioFormat& format,
                                                                              double peakTarget)
{
    return std::unique_ptr<AutomaticVolumeControl>(new AutomaticVolumeControl(format, peakTarget, 0.0, nullptr));
}

std::unique_ptr<AutomaticVolumeControl>
AutomaticVolumeControl::forLoudnessTarget(const FloatAudioFormat& format, double loudnessTargetLufs, double ceiling)
{
    auto meter = EbuR128Meter::create(format);
    if (!meter)
        return nullptr;
    return std::unique_ptr<AutomaticVolumeControl>(
        new AutomaticVolumeControl(format, ceiling, loudnessTargetLufs, std::move(meter)));
}

AutomaticVolumeControl::AutomaticVolumeControl(const FloatAudioFormat& format, double peakLimit,
                                               double loudnessTarget, std::unique_ptr<EbuR128Meter> meter)
    : format_(format),
      stepFrames_(std::max<std::int64_t>(1, std::llround(kStepSeconds * format.sampleRate))),
      peakLimit_(peakLimit),
      loudnessTarget_(loudnessTarget),
      meter_(std::move(meter)),
      flatness_(std::make_unique<SpectralFlatness>(format.sampleRate, format.channels, stepFrames_)),
      limiter_(format, peakLimit)
{
    filling_.reserve(static_cast<std::size_t>(stepFrames_ * format_.channels));
}

AutomaticVolumeControl::~AutomaticVolumeControl() = default;

void AutomaticVolumeControl::process(const double* frames, std::int64_t frameCount, std::vector<double>& out)
{
    const auto stepSamples = static_cast<std::size_t>(stepFrames_ * format_.channels);
    const double* next = frames;
    const double* end = frames + frameCount * format_.channels;
    while (next < end) {
        const auto room = static_cast<std::ptrdiff_t>(stepSamples - filling_.size());
        const double* stop = next + std::min(room, end - next);
        filling_.insert(filling_.end(), next, stop);
        next = stop;
        if (filling_.size() == stepSamples)
            completeStep();
    }
    emitReadySteps(false, out);
}

void AutomaticVolumeControl::flush(std::vector<double>& out)
{
    if (!filling_.empty())
        completeStep();
    emitReadySteps(true, out);
    limiter_.flush(out);
}

void AutomaticVolumeControl::completeStep()
{
    levels_.push_back(levelOf(filling_));
    noise_.push_back(flatness_->of(filling_) > kNoiseFlatness);
    sounds_.push_back(soundOf(filling_, format_.channels));
    ++completedSteps_;
    held_.push_back(std::move(filling_));
    filling_ = {};
    filling_.reserve(static_cast<std::size_t>(stepFrames_ * format_.channels));
}

std::optional<double> AutomaticVolumeControl::levelOf(const std::vector<double>& step)
{
    std::optional<double> level;
    if (meter_) {
        const auto frames = static_cast<std::int64_t>(step.size()) / format_.channels;
        meter_->add(step.data(), frames);
        level = meter_->windowLoudness(static_cast<unsigned>(std::lround(kLevelSteps * kStepSeconds * 1000)));
    } else {
        recentPeaks_.push_back(peakOf(step));
        if (recentPeaks_.size() > kLevelSteps)
            recentPeaks_.pop_front();
        if (const double peak = *std::max_element(recentPeaks_.begin(), recentPeaks_.end()); peak > 0)
            level = 20.0 * std::log10(peak);
    }
    if (level && *level < kAbsoluteGate)
        return std::nullopt;
    return level;
}

// The programme's level at a step, once the levels within kGateRadius of it are known: the median of
// those that pass the absolute gate.
void AutomaticVolumeControl::settleProgrammes(bool streamEnded)
{
    std::vector<double> around;
    while (settledProgrammes_ < completedSteps_
           && (streamEnded || settledProgrammes_ + kGateRadius < completedSteps_)) {
        const std::int64_t step = settledProgrammes_++;
        programmes_.push_back(medianOf(levels_, firstLevel_, step - kGateRadius,
                                       std::min(step + kGateRadius, completedSteps_ - 1), around));
    }
}

// The loudest programme within kProgrammeReach of a step: what the middle of a long pause is quiet
// against, whatever its noise sounds like (hum and rumble fill it as steadily as speech a phrase).
double AutomaticVolumeControl::loudestProgrammeNear(std::int64_t step) const
{
    double loudest = -INFINITY;
    const std::int64_t to = std::min(step + kProgrammeReach, settledProgrammes_ - 1);
    for (std::int64_t index = std::max(step - kProgrammeReach, firstProgramme_); index <= to; ++index)
        if (const auto& programme = programmes_[static_cast<std::size_t>(index - firstProgramme_)])
            loudest = std::max(loudest, *programme);
    return loudest;
}

// Whether a step's sound lies near the floor of the loud steps within kFloorReach of it: the noise
// their gaps let through.
bool AutomaticVolumeControl::liesOnTheFloor(std::int64_t step)
{
    const std::int64_t from = std::max(step - kFloorReach, firstSound_);
    const std::int64_t to = std::min(step + kFloorReach, completedSteps_ - 1);
    const auto soundAt = [&](std::int64_t index) { return sounds_[static_cast<std::size_t>(index - firstSound_)]; };
    double loudest = -INFINITY;
    for (std::int64_t index = from; index <= to; ++index)
        loudest = std::max(loudest, soundAt(index).typical);
    const double body = soundAt(step).typical;
    if (body > loudest - kFloorDepth)
        return false;
    gapScratch_.clear();
    for (std::int64_t index = from; index <= to; ++index)
        if (soundAt(index).typical >= loudest - kFloorLoudSteps)
            gapScratch_.push_back(soundAt(index).quietest);
    const auto nth = gapScratch_.begin()
                     + static_cast<std::ptrdiff_t>(kFloorPercentile * static_cast<double>(gapScratch_.size() - 1));
    std::nth_element(gapScratch_.begin(), nth, gapScratch_.end());
    const double floor = *nth;
    return body >= floor - kUnderFloor && body <= floor + kOverFloor;
}

// A step's ask, once the programme around it is known: none for a step under the gates. Noise asks
// for nothing either: its gain only caps the gain, so that noise is never raised, whatever the
// length of the pause it fills, yet loud noise (applause after a soft song) is brought down.
void AutomaticVolumeControl::settleAsks(bool streamEnded)
{
    settleProgrammes(streamEnded);
    while (settledAsks_ < settledProgrammes_ && (streamEnded || settledAsks_ + kProgrammeReach < settledProgrammes_)) {
        const std::int64_t step = settledAsks_++;
        const auto index = static_cast<std::size_t>(step - firstLevel_);
        const std::optional<double> level = levels_[index];
        std::optional<double> ask;
        const std::optional<double> programme = programmes_[static_cast<std::size_t>(step - firstProgramme_)];
        if (level && *level >= programme.value_or(*level) - kRelativeGate
            && *level >= loudestProgrammeNear(step) - kPauseDepth && !liesOnTheFloor(step))
            ask = std::min(meter_ ? std::pow(10.0, (loudnessTarget_ - *level) / 20.0)
                                  : peakLimit_ / std::pow(10.0, *level / 20.0),
                           kMostGain);
        const bool noise = noise_[index];
        asks_.push_back(noise ? std::nullopt : ask);
        caps_.push_back(noise ? ask : std::nullopt);
        while (firstLevel_ < std::min(settledAsks_, settledProgrammes_ - kGateRadius)) {
            levels_.pop_front();
            noise_.pop_front();
            ++firstLevel_;
        }
        while (firstProgramme_ < settledAsks_ - kProgrammeReach) {
            programmes_.pop_front();
            ++firstProgramme_;
        }
        while (firstSound_ < settledAsks_ - kFloorReach) {
            sounds_.pop_front();
            ++firstSound_;
        }
    }
}

// A step's gain: the median of the asks around it; a pause, and a step where only pauses are
// around, hold the gain of the step before (1 at the start), so a pause neither jumps nor pumps.
void AutomaticVolumeControl::settleGains(bool streamEnded)
{
    settleAsks(streamEnded);
    std::vector<double> around;
    while (settledGains_ < settledAsks_ && (streamEnded || settledGains_ + kMedianRadius < settledAsks_)) {
        const std::int64_t step = settledGains_++;
        const auto index = static_cast<std::size_t>(step - firstAsk_);
        // A pause holds the gain the programme before it had; the median of the asks around it
        // would lean on the soft ends of the phrases.
        const bool pause = !asks_[index];
        const std::int64_t from = std::max(step - kMedianRadius, firstAsk_);
        const std::int64_t to = std::min(step + kMedianRadius, settledAsks_ - 1);
        double gain = gains_.empty() ? 1.0 : gains_.back();
        if (!pause || gains_.empty())
            gain = medianOf(asks_, firstAsk_, from, to, around).value_or(gain);
        // Noise that fills most of the steps around brings the gain down to its own; a burst of it
        // (a snare, a breath) is left to the limiter.
        if (const std::optional<double> cap = medianOf(caps_, firstAsk_, from, to, around);
            cap && 2 * static_cast<std::int64_t>(around.size()) > to - from + 1)
            gain = std::min(gain, *cap);
        gains_.push_back(gain);
        // Asks before the reach of the next step's median are no longer needed.
        while (firstAsk_ < settledGains_ - kMedianRadius) {
            asks_.pop_front();
            caps_.pop_front();
            ++firstAsk_;
        }
    }
}

double AutomaticVolumeControl::smoothedGain(std::int64_t step) const
{
    const std::int64_t from = std::max(step - kSmoothingRadius, firstGain_);
    const std::int64_t to = std::min(step + kSmoothingRadius, settledGains_ - 1);
    double sum = 0.0;
    for (std::int64_t index = from; index <= to; ++index)
        sum += gains_[static_cast<std::size_t>(index - firstGain_)];
    return sum / static_cast<double>(to - from + 1);
}

void AutomaticVolumeControl::emitReadySteps(bool streamEnded, std::vector<double>& out)
{
    settleGains(streamEnded);
    // A step goes out once the gains that shape the curve up to the next step are all known.
    while (!held_.empty() && (streamEnded || nextStep_ + 1 + kSmoothingRadius < settledGains_)) {
        const std::int64_t step = nextStep_;
        const double startGain = smoothedGain(step);
        const double endGain = step + 1 < completedSteps_ ? smoothedGain(step + 1) : startGain;
        const std::vector<double>& samples = held_.front();
        const auto frames = static_cast<std::int64_t>(samples.size()) / format_.channels;
        gained_.clear();
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            const double gain = startGain + (endGain - startGain) * static_cast<double>(frame) /
                                                static_cast<double>(stepFrames_);
            for (int channel = 0; channel < format_.channels; ++channel)
                gained_.push_back(samples[static_cast<std::size_t>(frame * format_.channels + channel)] * gain);
        }
        limiter_.process(gained_.data(), frames, out);
        held_.pop_front();
        ++nextStep_;
        while (firstGain_ < nextStep_ - kSmoothingRadius) {
            gains_.pop_front();
            ++firstGain_;
        }
    }
}

} // namespace sonvale::effects
