#pragma once

#include "engine/effects/DynamicStage.h"
#include "engine/effects/FloatAudioFormat.h"
#include "engine/effects/PeakLimiter.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace sonvale::effects {

class EbuR128Meter;
class SpectralFlatness;

// Evens out loud and soft passages by following the programme's level, and leaves isolated peaks
// to a limiter. The stream is measured in steps of 100 ms, each step's level being the loudness of
// the 400 ms ending with it (their peak for a peak target), so that the beats of steady music do not
// move the gain. The measurement is gated as loudness measurement gates it: a step under -70 (LUFS or
// dBFS), 10 dB under the programme around it (the median level of the steps within 1.5 s that pass
// -70), or 22 dB under the loudest programme within 2.5 s of it, is a pause and asks for nothing, so
// a pause of up to five seconds keeps the gain of the speech around it, while a soft turn of music
// 20 dB under a loud one is still raised. A step 15 dB or more under the loudest within 3.5 s that
// sounds as the quietest 20 ms of those loud steps do (the gaps between their syllables and words,
// where the room's noise is heard alone) is a pause too: hum or rumble 20 dB under the speech stays
// where it was, while a soft turn lies under the loud turn's quietest blocks. A step whose spectrum is
// flat as noise's is (room noise, hiss) asks for nothing either, so hiss between phrases keeps that
// gain however long the pause; where noise fills most of the steps around, its own gain caps the
// gain, so loud noise is still brought down. Every other step asks for the gain that brings it to
// the target, at most +20 dB. A step's gain is the median of the asks within 1 s of it, so a short
// hit (a drum, a click) moves little, while a passage longer than a second is brought to the target;
// where only pauses are around, the gain holds. The gain is averaged over the steps within 0.5 s and
// ramps linearly from step to step. The true-peak limiter behind it holds the peaks at the peak
// target or the ceiling. Latency: about five and a half seconds.
class AutomaticVolumeControl final : public DynamicStage {
public:
    // Peak target as an amplitude (1 is full scale).
    static std::unique_ptr<AutomaticVolumeControl> forPeakTarget(const FloatAudioFormat& format,
                                                                 double peakTarget);
    // Loudness target in LUFS, true peaks held under `ceiling`; null when libebur128 cannot measure
    // this format.
    static std::unique_ptr<AutomaticVolumeControl> forLoudnessTarget(const FloatAudioFormat& format,
                                                                     double loudnessTargetLufs, double ceiling);
    ~AutomaticVolumeControl() override;

    // How a step sounds in short blocks, in dB of power.
    struct StepSound {
        double typical;  // the median block
        double quietest; // the quietest block
    };

    void process(const double* frames, std::int64_t frameCount, std::vector<double>& out) override;
    void flush(std::vector<double>& out) override;

private:
    AutomaticVolumeControl(const FloatAudioFormat& format, double peakLimit, double loudnessTarget,
                           std::unique_ptr<EbuR128Meter> meter);

    void completeStep();
    std::optional<double> levelOf(const std::vector<double>& step);
    void settleProgrammes(bool streamEnded);
    double loudestProgrammeNear(std::int64_t step) const;
    bool liesOnTheFloor(std::int64_t step);
    void settleAsks(bool streamEnded);
    void settleGains(bool streamEnded);
    double smoothedGain(std::int64_t step) const;
    void emitReadySteps(bool streamEnded, std::vector<double>& out);

    const FloatAudioFormat format_;
    const std::int64_t stepFrames_;
    const double peakLimit_;      // the peak target, or the ceiling for a loudness target
    const double loudnessTarget_; // LUFS; used when meter_ is set
    std::unique_ptr<EbuR128Meter> meter_; // null: steps are brought to peakLimit_
    std::unique_ptr<SpectralFlatness> flatness_;
    PeakLimiter limiter_;

    std::vector<double> filling_;          // the step being filled
    std::deque<std::vector<double>> held_; // complete steps not yet given out, from nextStep_ on
    std::deque<std::optional<double>> levels_; // dB levels of the steps from firstLevel_ on; none under -70
    std::deque<bool> noise_;               // whether those steps are noise
    std::deque<StepSound> sounds_;         // of the steps from firstSound_ on
    std::vector<double> gapScratch_;
    std::deque<std::optional<double>> programmes_; // the programme's level at the steps from firstProgramme_ on
    std::deque<double> recentPeaks_;       // of the last steps, for a peak target
    std::deque<std::optional<double>> asks_; // asks of the steps from firstAsk_ on; none for a pause
    std::deque<std::optional<double>> caps_; // the most gain those steps allow; none but for noise
    std::deque<double> gains_;             // median gains of the steps from firstGain_ on
    std::int64_t firstLevel_ = 0;
    std::int64_t firstSound_ = 0;
    std::int64_t firstProgramme_ = 0;
    std::int64_t settledProgrammes_ = 0; // steps whose programme is known
    std::int64_t settledAsks_ = 0;         // steps whose ask is known
    std::int64_t firstAsk_ = 0;
    std::int64_t firstGain_ = 0;
    std::int64_t settledGains_ = 0;        // steps whose median gain is known
    std::int64_t completedSteps_ = 0;
    std::int64_t nextStep_ = 0;
    std::vector<double> gained_;
};

} // namespace sonvale::effects
