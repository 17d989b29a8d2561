/*
 * Splices crossfaded bridge frames into an interleaved stream on its way to the sink. write
 * appends to held_, and pass forwards held frames up to the next bridge's position, makes the
 * bridge once enough frames are held, and moves on. Bridges are taken in vector order against
 * forwarded_, which counts stretch frames only, so a bridge adds frames without consuming any.
 */
#include "engine/BridgedStretch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sonvale::engine {

BridgedStretch::BridgedStretch(std::vector<SharedEncodeLayout::Bridge> bridges, int channels, Sink sink)
    : bridges_(std::move(bridges)), channels_(size_t(channels)), sink_(std::move(sink))
{
    for (const SharedEncodeLayout::Bridge& bridge : bridges_)
        longest_ = std::max(longest_, size_t(bridge.frames));
}

Status BridgedStretch::write(const double* samples, int frames)
{
    held_.insert(held_.end(), samples, samples + size_t(frames) * channels_);
    return pass(false);
}

Status BridgedStretch::end()
{
    return pass(true);
}

Status BridgedStretch::pass(bool ended)
{
    // Once ended, a bridge at the very end is still made with nothing held.
    while (!held_.empty() || (ended && next_ < bridges_.size() && bridges_[next_].at <= forwarded_)) {
        const size_t heldFrames = held_.size() / channels_;
        if (next_ == bridges_.size())
            return forward(heldFrames);
        const SharedEncodeLayout::Bridge& next = bridges_[next_];
        if (next.at > forwarded_) {
            if (Status s = forward(std::min(heldFrames, size_t(next.at - forwarded_))); !s)
                return s;
            continue;
        }
        // Example: a bridge at 1000 of 200 frames, with 1500 frames held, forwards 1000 frames,
        // then bridges from the 500 left, which still follow it.
        if (heldFrames < size_t(next.frames) && !ended)
            return Status::success();
        if (Status s = bridge(size_t(next.frames)); !s)
            return s;
        ++next_;
    }
    return Status::success();
}

Status BridgedStretch::forward(size_t frames)
{
    if (frames == 0)
        return Status::success();
    const size_t samples = frames * channels_;
    if (Status s = sink_(held_.data(), int(frames)); !s)
        return s;
    last_.insert(last_.end(), held_.begin(), held_.begin() + ptrdiff_t(samples));
    // Keeps only the longest bridge's length, the most bridge() reads back.
    last_.erase(last_.begin(), last_.end() - ptrdiff_t(std::min(last_.size(), longest_ * channels_)));
    held_.erase(held_.begin(), held_.begin() + ptrdiff_t(samples));
    forwarded_ += int64_t(frames);
    return Status::success();
}

// Frame k of `frames` is the audio k frames after the track's start, fading out, and the audio
// `frames` - k frames before it, fading in: the bridge starts as the music after the previous
// track's end goes on and ends on the frame before the track's first.
Status BridgedStretch::bridge(size_t frames)
{
    const auto sampleOf = [&](const std::vector<double>& audio, ptrdiff_t frame, size_t channel) {
        return frame >= 0 && size_t(frame) * channels_ < audio.size() ? audio[size_t(frame) * channels_ + channel] : 0.0;
    };
    // Negative when fewer frames came before the track than the bridge is long; sampleOf gives 0
    // there.
    const ptrdiff_t before = ptrdiff_t(last_.size() / channels_) - ptrdiff_t(frames);
    std::vector<double> bridge(frames * channels_);
    for (size_t k = 0; k < frames; ++k) {
        // The squared sine rises from near 0 to near 1: for 4 frames, about 0.04, 0.31, 0.69 and
        // 0.96.
        const double fadeIn = std::pow(std::sin(std::numbers::pi * (double(k) + 0.5) / (2.0 * double(frames))), 2);
        for (size_t c = 0; c < channels_; ++c)
            bridge[k * channels_ + c] = (1 - fadeIn) * sampleOf(held_, ptrdiff_t(k), c)
                                        + fadeIn * sampleOf(last_, before + ptrdiff_t(k), c);
    }
    return sink_(bridge.data(), int(frames));
}

} // namespace sonvale::engine
