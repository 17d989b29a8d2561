#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "engine/FfmpegHandles.h"
#include "engine/Mp3InfoTag.h"
#include "engine/RawFrameClock.h"
#include "engine/SourceInfo.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// Reads the best audio stream of a file and hands out decoded frames, one at a time.
// Owned by one pipeline run on one thread. A set stop flag interrupts blocking reads.
class AudioDecoder final {
public:
    explicit AudioDecoder(const std::atomic<bool>* stopFlag = nullptr) : stopFlag_(stopFlag) {}

    Status open(const std::string& path);
    const SourceInfo& info() const { return info_; }

    // Fills `frame` with the next decoded frame, or sets `endOfStream` once the decoder is drained.
    Status nextFrame(AVFrame* frame, bool& endOfStream);

    // Seconds decoded so far, from the time stamps of the frames handed out.
    double positionSeconds() const { return position_; }

    // Moves to a point at or before source sample `sample`, for codecs whose frames carry exact
    // sample positions (FLAC, PCM); false (and nothing moved) for any other, or when the file
    // can't seek. Only before the first frame has been taken.
    bool seekBefore(int64_t sample);
    // The source sample at which a decoded frame starts; none without a time stamp.
    std::optional<int64_t> frameStart(const AVFrame* frame) const;
    // Whether the container's time stamps count every sample, the lost ones too, so that a jump
    // in them is audio missing from the file.
    bool stampsCountSamples() const { return stampsCountSamples_; }
    // How many samples the stamp of the frame just handed out may stray from the samples decoded.
    int64_t stampSlack() const { return stampSlack_; }
    // Whether a jump in those stamps before the frame just handed out is audio missing: always where
    // the reader skips damaged bytes, and only after a lost packet where it reads every packet from
    // a table (MP4, whose table may state uneven lengths where the coder started).
    bool stampJumpIsLoss() const { return !readsEveryPacket_ || lostBeforeFrame_; }
    // Whether the stamps are the file's own, which damage can hit like the audio, rather than
    // counted from the intact frames of a raw stream.
    bool stampsAreTheFiles() const { return !rawClock_; }
    // Samples in a frame of the coder; 0 where frames vary.
    int frameSamples() const { return codec_->frame_size; }
    // Whether the file's bytes end inside what it lays out: its sample table or a chunk reaches past
    // its end, its last frame or page runs past it. Only the audio before the cut can be had.
    bool cutShort() const { return cutShort_; }
    // After the end, `decoded` samples on: the file ended inside a packet, or its last packet could
    // not be decoded, before all the samples the file states it holds; what follows those (tags,
    // padding, half a sample) is no audio.
    bool endedEarly(int64_t decoded) const;

private:
    Status openInput(const std::string& path);
    Status openStream();
    void describeSource(const std::string& path);
    // The samples the stream holds, where the file states them.
    std::optional<int64_t> statedLength(const std::optional<Mp3InfoTag>& mp3Tag) const;
    // Sends the next packet of our stream to the decoder; sets `flushed` once the input ended.
    Status sendNextPacket();
    // No packet follows: the decoder is drained.
    void endInput();
    // Sets the stamp slack of a frame just decoded.
    void judgeStamp(const AVFrame* frame);
    // A packet was damaged or failed to decode; an AAC decoder starts afresh after it.
    void packetLost();
    // Whether an AAC frame just received stands for damage, or only primes a decoder started afresh.
    bool aacFrameIsLost(const AVFrame* frame);

    const std::atomic<bool>* stopFlag_;
    InputFormatPtr format_;
    CodecContextPtr codec_;
    PacketPtr packet_;
    FramePtr spare_; // what a packet decodes to after its frame, where only one is due
    int streamIndex_ = -1;
    bool inputEnded_ = false;
    bool stampsCountSamples_ = false;
    bool readsEveryPacket_ = false;
    bool readEndedInPacket_ = false;
    bool lastPacketLost_ = false; // since the last decoded frame, a packet was damaged or failed
    bool lostBeforeFrame_ = false; // so before the frame just handed out
    std::optional<uint64_t> audioEnd_; // of a raw stream's frames, where the tags after them begin
    std::optional<int64_t> statedLength_;
    bool cutShort_ = false;
    std::optional<RawFrameClock> rawClock_;
    bool restart_ = false;             // the decoder starts afresh before the next packet
    bool priming_ = false;             // the next frame only fills the overlap of a decoder started afresh
    int64_t stampSlack_ = 0;
    std::optional<int64_t> stampEnd_;  // of the frame before, in samples
    std::vector<int64_t> pageGaps_;    // the offsets of the Ogg pages that follow a gap
    size_t nextGap_ = 0;
    int pagesSinceGap_ = -1;           // counted while the gap's jump in the stamps is awaited
    int64_t lastPagePosition_ = -1;
    double position_ = 0;
    double decoded_ = 0;
    SourceInfo info_;
};

} // namespace sonvale::engine
