#pragma once

#include "engine/effects/EffectsAnalysis.h"
#include "engine/effects/FloatAudioFormat.h"

#include <cstdint>
#include <memory>

namespace sonvale::effects {

class IntegratedLoudnessMeter;

// The analysis pass: takes a stream's frames once, in order, and measures its peaks, its loudness
// and where it is audible, in fixed memory.
class EffectsAnalyzer final {
public:
    // Null when the loudness cannot be measured for this format. Where the silence is found
    // (findSilence), the analysis tells where the stream is audible; otherwise its range is empty.
    static std::unique_ptr<EffectsAnalyzer> create(const FloatAudioFormat& format, bool measureLoudness,
                                                   bool findSilence);
    ~EffectsAnalyzer();
    EffectsAnalyzer(const EffectsAnalyzer&) = delete;
    EffectsAnalyzer& operator=(const EffectsAnalyzer&) = delete;

    void add(const double* frames, std::int64_t frameCount);
    const EffectsAnalysis& finish();

private:
    EffectsAnalyzer(int channels, std::unique_ptr<IntegratedLoudnessMeter> loudness, bool findSilence);

    int channels_;
    bool findSilence_;
    std::unique_ptr<IntegratedLoudnessMeter> loudness_;
    EffectsAnalysis analysis_;
};

} // namespace sonvale::effects
