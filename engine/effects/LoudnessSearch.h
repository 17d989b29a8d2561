#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sonvale::effects {

// Finds the static gain that brings a stream to its loudness target when a limiter holds its peaks:
// limiting takes loudness away, so the gain of the plain measurement falls short. Each trial renders
// the stream with a gain and reports the loudness that came out; the next gain follows the measured
// slope (more gain gives less and less loudness once the limiter works hard). Pure arithmetic; the
// caller runs the trials.
class LoudnessSearch final {
public:
    // startGainDb: the gain the plain measurement asks for.
    LoudnessSearch(double targetLufs, double startGainDb);

    // The gain of the next trial; none once the search is over.
    std::optional<double> nextGainDb() const;
    // What the trial with nextGainDb() measured; none for a stream with nothing above the gates.
    void report(std::optional<double> lufs);

    // The best gain tried (the start gain when nothing was measured).
    double bestGainDb() const;
    // Empty when the target was reached; otherwise says how far the result stayed from it.
    std::string shortfall() const;

private:
    struct Trial {
        double gainDb;
        double lufs;
    };
    const Trial* best() const;

    const double targetLufs_;
    const double startGainDb_;
    std::vector<Trial> trials_;
    std::optional<double> next_;
};

} // namespace sonvale::effects
