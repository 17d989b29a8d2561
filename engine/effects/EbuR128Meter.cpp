/*
 * Wraps a libebur128 state so that the momentary loudness of the latest samples can be read at any
 * moment. create sets up the library state, gives each channel the speaker type that sets its
 * weight, and hands ownership to State, whose destructor frees it. add feeds interleaved frames,
 * and windowLoudness asks for the loudness of a trailing window. Library errors and non-finite
 * readings both come back as no value.
 */
#include "engine/effects/EbuR128Meter.h"

#include "engine/effects/LoudnessChannels.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace sonvale::effects {

// Owns the library pointer; copying is deleted so that ebur128_destroy runs once for each state.
struct EbuR128Meter::State {
    explicit State(ebur128_state* state) : meter(state) {}
    ~State() { ebur128_destroy(&meter); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ebur128_state* meter;
};

namespace {

std::optional<double> audibleLoudness(int error, double lufs)
{
    // A failed call and a non-finite reading both count as nothing audible.
    if (error != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

// libebur128 weighs a channel by the speaker type it is given.
int channelType(LoudnessChannels::Weight weight)
{
    switch (weight) {
    case LoudnessChannels::Weight::None: return EBUR128_UNUSED;
    case LoudnessChannels::Weight::Plain: return EBUR128_Mp030;
    case LoudnessChannels::Weight::Surround: return EBUR128_Mp110;
    case LoudnessChannels::Weight::DualMono: return EBUR128_DUAL_MONO;
    }
    // Reached only for a value outside the enumeration; such a channel is weighed as a plain
    // speaker.
    return EBUR128_Mp030;
}

} // namespace

std::unique_ptr<EbuR128Meter> EbuR128Meter::create(const FloatAudioFormat& format)
{
    // EBUR128_MODE_M keeps the 400 ms of history that windowLoudness reads.
    ebur128_state* state = ebur128_init(static_cast<unsigned>(format.channels),
                                        static_cast<unsigned long>(format.sampleRate), EBUR128_MODE_M);
    if (!state)
        return nullptr;
    const std::vector<LoudnessChannels::Weight> weights = LoudnessChannels::of(format);
    for (unsigned channel = 0; channel < weights.size(); ++channel)
        ebur128_set_channel(state, channel, channelType(weights[channel]));
    return std::unique_ptr<EbuR128Meter>(new EbuR128Meter(std::make_unique<State>(state)));
}

EbuR128Meter::EbuR128Meter(std::unique_ptr<State> state) : state_(std::move(state))
{
}

EbuR128Meter::~EbuR128Meter() = default;

void EbuR128Meter::add(const double* frames, std::int64_t frameCount)
{
    // A zero or negative count never reaches the library.
    if (frameCount > 0)
        ebur128_add_frames_double(state_->meter, frames, static_cast<size_t>(frameCount));
}

std::optional<double> EbuR128Meter::windowLoudness(unsigned windowMs) const
{
    double lufs = 0.0;
    // A window of 0 ms is raised to 1 ms.
    const int error = ebur128_loudness_window(state_->meter, std::max(windowMs, 1u), &lufs);
    return audibleLoudness(error, lufs);
}

} // namespace sonvale::effects
