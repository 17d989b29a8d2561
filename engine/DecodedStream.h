#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/AudioDecoder.h"
#include "engine/AudioResampler.h"
#include "engine/FfmpegHandles.h"
#include "engine/SourceSpan.h"

namespace sonvale::engine {

// A source's audio (or one span of it) as interleaved 64-bit float blocks at the output rate. A pass of
// the conversion (the analysis or the render) reads one stream from start to end. One thread.
class DecodedStream final {
public:
    explicit DecodedStream(const std::atomic<bool>* stopFlag) : decoder_(stopFlag) {}

    // For a span, info() describes the span: its duration, not the image's.
    Status open(const std::string& path, const std::optional<SourceSpan>& span);
    const SourceInfo& info() const { return info_; }
    // The rate and channels blocks are read in; `channelMask` as AudioResampler takes it.
    void startOutput(int sampleRate, int channels, uint64_t channelMask);

    // Replaces `samples` with the next block; sets `end` once everything (the resampler's tail too)
    // has been handed out.
    Status read(std::vector<double>& samples, bool& end);
    // How far the stream has been read, 0..1; 0 when the length is unknown.
    double fraction() const;
    // After the end: fails for a source that decoded to nothing, or that ended inside a packet.
    Status checkComplete(int64_t framesHandedOut) const;
    // After the end: what of the span was missing or damaged and was handed out as silence in its
    // place ("0.17 s of damaged audio replaced by silence at 0:10"); empty for an intact source.
    std::string damageNote() const;

private:
    struct Damage {
        int64_t start;  // in source samples
        int64_t length;
    };

    // The samples missing before the decoded frame, as its time stamp shows; 0 when it follows on.
    int64_t missingBefore(const AVFrame* frame);
    // A frame of up to `samples` of silence in the decoded frame's format.
    AVFrame* silenceLike(const AVFrame* frame, int64_t samples);
    // Cuts the decoded frame to the span (and the stream's exact length) and the resampler's
    // history before it; false when nothing of it belongs there.
    bool cutToSpan(AVFrame* frame);
    // Where the audio handed to the resampler starts, once the frame starting at `first` reaches it.
    int64_t keptFrom(int64_t first);
    // Drops the start of `samples` that the resampler made of the history before the span.
    void dropHistory(std::vector<double>& samples);

    AudioDecoder decoder_;
    AudioResampler resampler_;
    FramePtr frame_;
    FramePtr silence_;
    SourceInfo info_;
    std::optional<SourceSpan> span_;
    int64_t spanStart_ = 0;                // in source samples
    int outRate_ = 0;
    int outChannels_ = 0;
    int64_t historyStep_ = 0;              // source samples that resample to whole output samples
    int64_t history_ = 0;                  // source samples the resampler hears before the span
    std::optional<int64_t> keptFrom_;      // in source samples, once the first kept frame came
    int64_t historyOutput_ = 0;            // output frames made of the history, still to drop
    std::optional<int64_t> spanEnd_;       // in source samples: the span's end or the stream's exact length
    int64_t sourcePosition_ = 0;           // source samples decoded so far
    bool drained_ = false;
    bool seeked_ = false;                  // the next frame's time stamp tells where the decoder is
    bool held_ = false;                    // frame_ waits for the silence that goes before it
    int64_t missing_ = 0;                  // source samples of silence still to hand out before it
    std::optional<int64_t> stampOrigin_;   // the time stamp of source sample 0, in samples
    std::vector<Damage> damage_;
};

} // namespace sonvale::engine
