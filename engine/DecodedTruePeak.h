#pragma once

#include <optional>
#include <string>

#include "platform/system/Status.h"

namespace sonvale::engine {

// The true peak of an audio file as a player decodes it, as far as a ceiling needs it: the largest
// magnitude, over the channels, of the signal between the decoded samples too, 8x oversampled.
class DecodedTruePeak final {
public:
    // `peak` as an amplitude (1 is full scale): read with the precise filter wherever the signal
    // comes within a decibel of `ceiling`; elsewhere a value that stays under it. With `loudness`,
    // the integrated loudness of what is decoded too (none where it holds nothing to measure). Fails
    // where the file cannot be decoded whole, damage the decoder replaced by silence included.
    static Status measure(const std::string& path, double ceiling, double& peak,
                          std::optional<double>* loudness = nullptr);
};

} // namespace sonvale::engine
