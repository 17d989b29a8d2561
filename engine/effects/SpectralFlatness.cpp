/*
 * Measures how noise-like audio is. The constructor sizes a power-of-two real FFT, its Hann window
 * and the band's bins once. of() then mixes the channels, transforms them and compares the
 * geometric to the arithmetic mean power.
 */
#include "engine/effects/SpectralFlatness.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavutil/tx.h>
}

namespace sonvale::effects {

namespace {

constexpr double kLowestHz = 150.0;
constexpr double kHighestHz = 6000.0;

} // namespace

SpectralFlatness::SpectralFlatness(int sampleRate, int channels, std::int64_t frames)
    : channels_(channels), size_(std::bit_floor(static_cast<std::size_t>(std::max<std::int64_t>(frames, 64))))
{
    const double binHz = static_cast<double>(sampleRate) / static_cast<double>(size_);
    const double highest = std::min(kHighestHz, 0.45 * sampleRate);
    // At 48 kHz and 2048 frames a bin is 23.4375 Hz, so the band is bins ceil(6.4) = 7 to 256. Bin
    // 0 (DC) is never read, and lastBin_ is held at or above firstBin_ so the band keeps a bin.
    firstBin_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(kLowestHz / binHz)));
    lastBin_ = std::max(firstBin_, static_cast<std::size_t>(highest / binHz));
    double scale = 1.0;
    av_tx_init(&transform_, &run_, AV_TX_DOUBLE_RDFT, 0, static_cast<int>(size_), &scale, 0);
    window_.resize(size_);
    for (std::size_t index = 0; index < size_; ++index)
        window_[index] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(index) / static_cast<double>(size_));
    mixed_.resize(size_);
    spectrum_.resize(2 * (size_ / 2 + 1));
}

SpectralFlatness::~SpectralFlatness()
{
    av_tx_uninit(&transform_);
}

double SpectralFlatness::of(const std::vector<double>& frames)
{
    const std::size_t available = frames.size() / static_cast<std::size_t>(channels_);
    // Without a transform or enough frames, the answer is 0, the same as for silence.
    if (!transform_ || available < size_)
        return 0.0;
    for (std::size_t frame = 0; frame < size_; ++frame) {
        double sum = 0.0;
        for (int channel = 0; channel < channels_; ++channel)
            sum += frames[frame * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(channel)];
        mixed_[frame] = sum * window_[frame];
    }
    run_(transform_, spectrum_.data(), mixed_.data(), sizeof(double));
    double logSum = 0.0, sum = 0.0;
    for (std::size_t bin = firstBin_; bin <= lastBin_; ++bin) {
        const double power = spectrum_[2 * bin] * spectrum_[2 * bin] + spectrum_[2 * bin + 1] * spectrum_[2 * bin + 1];
        // A bin with no power would send the log sum to minus infinity, so the measure is 0 at
        // once.
        if (power <= 0.0)
            return 0.0;
        logSum += std::log(power);
        sum += power;
    }
    const auto bins = static_cast<double>(lastBin_ - firstBin_ + 1);
    return std::exp(logSum / bins) / (sum / bins);
}

} // namespace sonvale::effects
