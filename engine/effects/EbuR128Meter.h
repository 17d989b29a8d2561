#pragma once

#include "engine/effects/FloatAudioFormat.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace sonvale::effects {

// The loudness of the latest 400 ms or less of a sample stream, by libebur128; owns its state.
class EbuR128Meter final {
public:
    // Null when libebur128 cannot measure this format.
    static std::unique_ptr<EbuR128Meter> create(const FloatAudioFormat& format);
    ~EbuR128Meter();
    EbuR128Meter(const EbuR128Meter&) = delete;
    EbuR128Meter& operator=(const EbuR128Meter&) = delete;

    void add(const double* frames, std::int64_t frameCount);

    // LUFS of the latest windowMs (at most 400) of the stream; none when that is silent.
    std::optional<double> windowLoudness(unsigned windowMs) const;

private:
    struct State; // the libebur128 state, whose type its header leaves unnamed

    explicit EbuR128Meter(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

} // namespace sonvale::effects
