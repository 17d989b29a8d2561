#include "engine/effects/IntegratedLoudnessMeter.h"

#include "engine/effects/LoudnessChannels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sonvale::effects {

namespace {

constexpr double kLoudnessOffset = -0.691; // LUFS of a unit of K-weighted energy
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateFactor = 0.1; // 10 LU under
constexpr double kTopLufs = 30.0;           // louder blocks share the top bin
constexpr int kBinsPerLu = 100;
constexpr int kBins = static_cast<int>(kTopLufs - kAbsoluteGateLufs) * kBinsPerLu;
// Filter states this small are flushed to zero: decaying into subnormals would slow the filter
// down many times over, and they weigh nothing.
constexpr double kNegligible = 1e-30;

double loudnessOf(double energy)
{
    return kLoudnessOffset + 10.0 * std::log10(energy);
}

double energyOf(double lufs)
{
    return std::pow(10.0, (lufs - kLoudnessOffset) / 10.0);
}

void flushNegligible(double& state)
{
    if (std::fabs(state) < kNegligible)
        state = 0.0;
}

} // namespace

std::unique_ptr<IntegratedLoudnessMeter> IntegratedLoudnessMeter::create(const FloatAudioFormat& format)
{
    constexpr int kLeastRate = 4000;
    if (format.sampleRate < kLeastRate || format.channels < 1 || format.channels > kMostMeasured)
        return nullptr;
    return std::unique_ptr<IntegratedLoudnessMeter>(new IntegratedLoudnessMeter(format));
}

// The two stages of the K-weighting, at any sample rate: a high shelf for the head's effect on what
// reaches the ears, then a high-pass, each made from its analog prototype by the bilinear transform.
IntegratedLoudnessMeter::IntegratedLoudnessMeter(const FloatAudioFormat& format)
    : channels_(format.channels),
      subBlockFrames_((format.sampleRate + 5) / 10),
      bins_(static_cast<std::size_t>(kBins))
{
    const double rate = format.sampleRate;
    {
        constexpr double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        constexpr double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        highPass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    const std::vector<LoudnessChannels::Weight> weights = LoudnessChannels::of(format);
    for (int channel = 0; channel < channels_; ++channel) {
        const double weight = LoudnessChannels::energyFactor(weights[static_cast<std::size_t>(channel)]);
        if (weight == 0.0)
            continue;
        measuredChannel_[static_cast<std::size_t>(measured_)] = channel;
        weight_[static_cast<std::size_t>(measured_++)] = weight;
    }
}

void IntegratedLoudnessMeter::add(const double* frames, std::int64_t frameCount)
{
    while (frameCount > 0) {
        const std::int64_t run = std::min(frameCount, subBlockFrames_ - subBlockFill_);
        switch (measured_) {
        case 1: filter<1>(frames, run); break;
        case 2: filter<2>(frames, run); break;
        default: filter<0>(frames, run); break;
        }
        frames += run * channels_;
        frameCount -= run;
        if ((subBlockFill_ += run) == subBlockFrames_)
            endSubBlock();
    }
}

// The states are copied in and out so that they stay in registers through the frames; with the
// count of channels known, their filters run side by side. What bounds the speed is the chain from
// one output of a filter to the next, so each state adds the terms of the input first.
template <int kMeasured>
void IntegratedLoudnessMeter::filter(const double* frames, std::int64_t frameCount)
{
    const int measured = kMeasured ? kMeasured : measured_;
    States states = states_;
    const Stage a = shelf_, b = highPass_;
    for (std::int64_t frame = 0; frame < frameCount; ++frame) {
        const double* samples = frames + frame * channels_;
        for (int m = 0; m < measured; ++m) {
            const double x = samples[measuredChannel_[static_cast<std::size_t>(m)]];
            const auto i = static_cast<std::size_t>(m);
            const double y = a.b0 * x + states.s1[i];
            states.s1[i] = (a.b1 * x + states.s2[i]) - a.a1 * y;
            states.s2[i] = a.b2 * x - a.a2 * y;
            const double z = y + states.t1[i]; // the high-pass's b0 and b2 are 1, its b1 -2
            states.t1[i] = (states.t2[i] - 2.0 * y) - b.a1 * z;
            states.t2[i] = y - b.a2 * z;
            states.sumOfSquares[i] += z * z;
        }
    }
    states_ = states;
}

void IntegratedLoudnessMeter::endSubBlock()
{
    double energy = 0.0;
    for (int m = 0; m < measured_; ++m) {
        const auto i = static_cast<std::size_t>(m);
        energy += weight_[i] * states_.sumOfSquares[i];
        states_.sumOfSquares[i] = 0.0;
        for (double* state : {&states_.s1[i], &states_.s2[i], &states_.t1[i], &states_.t2[i]})
            flushNegligible(*state);
    }
    recentEnergies_[static_cast<std::size_t>(subBlocks_++ % 4)] = energy;
    subBlockFill_ = 0;
    if (subBlocks_ >= 4) {
        double blockEnergy = 0.0;
        for (const double subBlock : recentEnergies_)
            blockEnergy += subBlock;
        addBlock(blockEnergy / static_cast<double>(4 * subBlockFrames_));
    }
}

// The gates need only which blocks lie above them, so blocks are kept as counts and summed energies
// by loudness, each bin a hundredth of a LU wide: the result is exact but for blocks in the bin the
// relative gate falls in, which all go the way their mean does.
void IntegratedLoudnessMeter::addBlock(double energy)
{
    static const double absoluteGate = energyOf(kAbsoluteGateLufs);
    if (energy < absoluteGate)
        return;
    const int bin = std::clamp(static_cast<int>((loudnessOf(energy) - kAbsoluteGateLufs) * kBinsPerLu), 0, kBins - 1);
    Bin& into = bins_[static_cast<std::size_t>(bin)];
    ++into.blocks;
    into.energy += energy;
}

std::optional<double> IntegratedLoudnessMeter::integratedLoudness() const
{
    std::int64_t blocks = 0;
    double energy = 0.0;
    for (const Bin& bin : bins_) {
        blocks += bin.blocks;
        energy += bin.energy;
    }
    if (blocks == 0)
        return std::nullopt;
    const double relativeGate = energy / static_cast<double>(blocks) * kRelativeGateFactor;
    blocks = 0;
    energy = 0.0;
    for (const Bin& bin : bins_) {
        if (bin.blocks > 0 && bin.energy / static_cast<double>(bin.blocks) >= relativeGate) {
            blocks += bin.blocks;
            energy += bin.energy;
        }
    }
    return loudnessOf(energy / static_cast<double>(blocks));
}

} // namespace sonvale::effects
