#pragma once

#include "engine/effects/FloatAudioFormat.h"

#include <vector>

namespace sonvale::effects {

// How much each channel's K-weighted energy counts in a stream's loudness (ITU-R BS.1770), by the
// speaker it feeds: the LFE not at all; speakers beside the listener (60 to 120 degrees off centre
// on the ear's level: sides, the surrounds of 5.1 and quadraphonic, wides) +1.5 dB; the rest, the
// rear pair behind sides and the raised speakers among them, as they are. Mono is heard from two
// speakers: dual mono, twice its energy.
class LoudnessChannels final {
public:
    enum class Weight { None, Plain, Surround, DualMono };

    static std::vector<Weight> of(const FloatAudioFormat& format);
    static double energyFactor(Weight weight);
};

} // namespace sonvale::effects
