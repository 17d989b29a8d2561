#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/system/Status.h"

namespace sonvale::engine {

// A pass's decoded audio kept on disk, so that the passes after it (the loudness trials, the
// render) read it back instead of decoding and converting the source again. Memory stays at one
// block however long the audio is. Samples are kept as 32-bit floats, which hold what 16- and
// 24-bit sources and float sources decode to exactly; audio they would round (a resampled or mixed
// source) is not kept, nor is anything once a write fails: the caller then decodes again. The file
// has no name, so it goes when it is closed, however the process ends. One thread.
class SpilledAudio final {
public:
    explicit SpilledAudio(int channels) : channels_(channels) {}
    ~SpilledAudio();
    SpilledAudio(const SpilledAudio&) = delete;
    SpilledAudio& operator=(const SpilledAudio&) = delete;

    // The most it keeps: a stereo hour and a half at 44.1 kHz. A longer item decodes again rather
    // than take that much more of the user's disk for a while.
    static constexpr std::int64_t kLargestBytes = 2'000'000'000;

    // Starts keeping in a nameless file in `folder`, up to `largestBytes` and never more than half
    // the room left there; false where no file can be made.
    bool open(const std::filesystem::path& folder, std::int64_t largestBytes = kLargestBytes);
    // Keeps the next block of interleaved frames, while everything so far was kept.
    void add(const std::vector<double>& samples);
    // Whether every block added is kept, to be read back.
    bool whole() const { return fd_ >= 0; }
    std::int64_t frames() const { return frames_; }

    // Reading, from the first frame on: each call replaces `samples` with the next block and sets
    // `end` once all is read.
    void rewind() { readFrames_ = 0; }
    Status read(std::vector<double>& samples, bool& end);
    double fraction() const { return frames_ > 0 ? double(readFrames_) / double(frames_) : 0.0; }

private:
    void drop();

    const int channels_;
    int fd_ = -1;
    std::int64_t frames_ = 0;
    std::int64_t readFrames_ = 0;
    std::int64_t roomBytes_ = 0; // what it may still write
    std::vector<float> buffer_;
};

} // namespace sonvale::engine
