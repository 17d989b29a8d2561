/*
 * Wraps an encoder so it receives the edge audio it asks for. While `write` gathers the opening
 * frames, they are held until more than `edgeFrames_.before` frames are there. `writeHeld` then
 * sends the lead-in (the given one, or the held frames mirrored), followed by the held frames, and
 * later writes pass straight through. `keepTail` keeps the latest frames throughout so that `end`
 * can mirror the lead-out. When the encoder asks for no edges, every write passes through and
 * `end` does nothing.
 */
#include "engine/EdgedEncoderInput.h"

#include <algorithm>

#include "engine/AudioEncoder.h"

namespace sonvale::engine {
namespace {

// `frames` mirrored about their first frame, which is left out: b a | a b c, for a lead-in of at
// most `wanted` frames before them.
std::vector<double> mirroredBefore(const std::vector<double>& frames, int channels, int wanted)
{
    // The first frame is the mirror's axis and is left out. Frames a b c with `wanted` 5 give
    // `available` 2, and frames 2 then 1 are emitted: c b, then a b c.
    const int available = int(frames.size()) / channels - 1;
    std::vector<double> out;
    for (int frame = std::min(wanted, available); frame >= 1; --frame)
        out.insert(out.end(), frames.begin() + frame * channels, frames.begin() + (frame + 1) * channels);
    return out;
}

// The same about the last frame, for a lead-out after them: a b c | c b.
std::vector<double> mirroredAfter(const std::vector<double>& frames, int channels, int wanted)
{
    const int last = int(frames.size()) / channels - 1;
    std::vector<double> out;
    // With a b c, `last` is 2. `wanted` 2 emits frames 1 then 0, giving a b c | b a. Fewer frames
    // than `wanted` give a shorter lead-out.
    for (int frame = last - 1; frame >= std::max(0, last - wanted); --frame)
        out.insert(out.end(), frames.begin() + frame * channels, frames.begin() + (frame + 1) * channels);
    return out;
}

} // namespace

EdgedEncoderInput::EdgedEncoderInput(AudioEncoder& encoder, int channels, Surroundings surroundings)
    : encoder_(encoder), channels_(channels), edgeFrames_(encoder.edgeFrames()),
      surroundings_(std::move(surroundings)), leadInWritten_(!edgeFrames_.any())
{
}

Status EdgedEncoderInput::write(const double* samples, int frames)
{
    if (frames <= 0)
        return Status::success();
    if (edgeFrames_.any())
        keepTail(samples, frames);
    if (leadInWritten_)
        return encoder_.write(samples, frames);
    held_.insert(held_.end(), samples, samples + size_t(frames) * channels_);
    // Holding until strictly more than `before` frames leaves the mirror `before` frames besides
    // its axis.
    return int(held_.size()) / channels_ > edgeFrames_.before ? writeHeld() : Status::success();
}

Status EdgedEncoderInput::end()
{
    if (!edgeFrames_.any())
        return Status::success();
    // An input shorter than the lead-in needs is still held at this point. It is written now, with
    // as much mirrored lead-in as it allows.
    if (Status s = writeHeld(); !s)
        return s;
    // An empty given side writes a lead-out of zero frames.
    const std::vector<double> after =
        surroundings_.after.value_or(mirroredAfter(tail_, channels_, edgeFrames_.after));
    return encoder_.writeLeadOut(after.data(), int(after.size()) / channels_);
}

Status EdgedEncoderInput::writeHeld()
{
    if (leadInWritten_)
        return Status::success();
    leadInWritten_ = true;
    const std::vector<double> before =
        surroundings_.before.value_or(mirroredBefore(held_, channels_, edgeFrames_.before));
    if (Status s = encoder_.writeLeadIn(before.data(), int(before.size()) / channels_); !s)
        return s;
    // Moving out empties `held_`, since nothing is held once the lead-in is written.
    const std::vector<double> held = std::move(held_);
    return encoder_.write(held.data(), int(held.size()) / channels_);
}

void EdgedEncoderInput::keepTail(const double* samples, int frames)
{
    tail_.insert(tail_.end(), samples, samples + size_t(frames) * channels_);
    // One frame more than the lead-out needs is kept, because mirroring leaves out the last frame
    // itself.
    const size_t keep = size_t(edgeFrames_.after + 1) * channels_;
    if (tail_.size() > keep)
        tail_.erase(tail_.begin(), tail_.end() - keep);
}

} // namespace sonvale::engine
