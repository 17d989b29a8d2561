#pragma once

#include <string>

#include "platform/system/Status.h"

namespace sonvale::engine {

// The true peak of an audio file as a player decodes it: the largest magnitude, over the channels,
// of the signal between the decoded samples too, 8x oversampled.
class DecodedTruePeak final {
public:
    // `peak` as an amplitude (1 is full scale).
    static Status measure(const std::string& path, double& peak);
};

} // namespace sonvale::engine
