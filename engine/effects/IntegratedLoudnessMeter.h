#pragma once

#include "engine/effects/FloatAudioFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sonvale::effects {

// The integrated loudness of a stream (ITU-R BS.1770): K-weighted energy of 400 ms blocks that
// overlap by 75 %, gated at -70 LUFS and at 10 LU under the loudness of what passed that gate.
// Channels weigh by the speakers they feed (LoudnessChannels).
// Fixed memory however long the stream is; one thread at a time.
class IntegratedLoudnessMeter final {
public:
    // Null for rates too low to hold the weighting's shelf (under 4 kHz) and for more channels than
    // FFmpeg can name.
    static std::unique_ptr<IntegratedLoudnessMeter> create(const FloatAudioFormat& format);

    void add(const double* frames, std::int64_t frameCount);

    // LUFS; none when the stream holds nothing above the gates (silence, or under 400 ms).
    std::optional<double> integratedLoudness() const;

private:
    struct Stage { // a biquad in transposed direct form II
        double b0, b1, b2, a1, a2;
    };
    static constexpr int kMostMeasured = 64;
    struct States { // by measured channel, side by side so that channels are filtered at once
        std::array<double, kMostMeasured> s1{}, s2{}, t1{}, t2{}; // of the shelf and the high-pass
        std::array<double, kMostMeasured> sumOfSquares{};        // of the running sub-block
    };
    struct Bin { // blocks whose loudness falls in one hundredth of a LU
        std::int64_t blocks = 0;
        double energy = 0;
    };

    explicit IntegratedLoudnessMeter(const FloatAudioFormat& format);
    template <int kMeasured>
    void filter(const double* frames, std::int64_t frameCount);
    void endSubBlock();
    void addBlock(double energy);

    const int channels_;
    const std::int64_t subBlockFrames_; // 100 ms
    Stage shelf_, highPass_;
    int measured_ = 0;
    std::array<int, kMostMeasured> measuredChannel_{};
    std::array<double, kMostMeasured> weight_{};
    States states_;
    std::int64_t subBlockFill_ = 0;          // frames of the running sub-block taken
    std::array<double, 4> recentEnergies_{}; // of the last sub-blocks, a ring
    std::int64_t subBlocks_ = 0;
    std::vector<Bin> bins_; // by loudness from the absolute gate up
};

} // namespace sonvale::effects
