#pragma once

#include <optional>
#include <vector>

#include "engine/AudioEncoder.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// Feeds a result's samples to its encoder together with the audio around them that the encoder
// asks for (AudioEncoder::edgeFrames). Each side is one of three: the source's own neighbouring
// audio (a track of an image), nothing (the start or end of the image: silence really is there),
// or, when the surroundings are unknown, the result's own edge mirrored, which continues the
// music without a jump. The first frames are held back until the mirrored lead-in can be made.
// One pass of one conversion; one thread.
class EdgedEncoderInput final {
public:
    // Neighbouring audio, interleaved: an empty side means nothing; nullopt, mirror the edge.
    struct Surroundings {
        std::optional<std::vector<double>> before;
        std::optional<std::vector<double>> after;
    };

    EdgedEncoderInput(AudioEncoder& encoder, int channels, Surroundings surroundings);

    Status write(const double* samples, int frames);
    // The result stops before its source does (a duration limit): what follows it is not the
    // surroundings but its own mirrored end.
    void endBeforeSurroundings() { surroundings_.after.reset(); }
    // After the last write: what is still held, then the lead-out. The encoder's finish() is the
    // caller's.
    Status end();

private:
    Status writeHeld();
    void keepTail(const double* samples, int frames);

    AudioEncoder& encoder_;
    const int channels_;
    const AudioEncoder::EdgeFrames edgeFrames_;
    Surroundings surroundings_;
    bool leadInWritten_;
    std::vector<double> held_; // the first frames, until the lead-in is written
    std::vector<double> tail_; // the last edgeFrames_.after + 1 frames written
};

} // namespace sonvale::engine
