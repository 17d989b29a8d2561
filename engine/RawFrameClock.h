#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sonvale::engine {

// Where the packets of a raw MP3 or ADTS AAC stream belong. FFmpeg's readers of those stamp
// packets by counting them, so frames that damage took leave no trace in the stamps: the reader
// skips bytes it can't take for a frame, or joins them to one. Each intact frame states its own
// length; a damaged stretch (the packets that are not a frame and the bytes skipped among them)
// stands for as many frames as its bytes hold. A frame whose header is whole but whose successor's
// is not, where audio resumes later, is where the damage starts: its own bytes are no more to be
// trusted than the rest. Audio resumes where two frames of one format follow each other.
// Frames of a coder at a variable or average rate vary in length from frame to frame and drift
// with the music, so only what the damage hid is measured, against the frames nearest it on both
// sides: the whole frames that start the stretch, and intact frames the reader lost in a packet it
// took from the damage, are read from the file and count one each.
class RawFrameClock final {
public:
    enum class Kind { Mp3, Adts };
    RawFrameClock(Kind kind, const std::string& path) : kind_(kind), file_(path, std::ios::binary) {}

    struct Stamp {
        int64_t sample; // at which the packet starts
        bool intact;    // a frame of the stream, not part of a damaged stretch
    };
    // Stamps a packet and moves on past the frames it stands for. `position`: where the reader says
    // the packet lies, which counts for the first packet only.
    Stamp stamp(const uint8_t* data, int size, int64_t position);

private:
    struct Frame {
        uint32_t fixed; // the header bits every frame of the stream shares
        int length;     // in bytes
        int samples;
    };
    // The frame header at the start of the bytes; none for bytes that are not one.
    std::optional<Frame> headerOf(const uint8_t* data, int64_t size) const;
    // The stream's frame header at `at` in the file; none where there is none of its format.
    std::optional<Frame> streamFrameAt(int64_t at);
    // How many frames chain from `from` in the file to `to` exactly; none where they don't.
    int64_t framesChained(int64_t from, int64_t to);
    // Whether a frame starts at `at` in the file and one of its format follows it (or the end).
    bool chainedFrameAt(int64_t at);
    // Whether the frame that ends at `at` in the file is followed by its successor: there is a
    // frame header there, or no frames follow at all (the end, or tags).
    bool followedAt(int64_t at);
    // Where the packet's bytes lie in the file, looked for from `from` on to `within` bytes
    // past it; none when not there.
    std::optional<int64_t> find(const uint8_t* data, int size, int64_t from, int64_t within);
    // The bytes the reader skipped before the packet, found by looking for it in the file.
    int64_t skippedBefore(const uint8_t* data, int size, int64_t position);
    // Frames the damaged stretch held, audio resuming at `resumesAt` in the file.
    int64_t framesLost(int64_t resumesAt);
    // Up to `count` bytes of the file from `at` on (fewer at its end), read a large window at a time.
    const uint8_t* bytesAt(int64_t at, int64_t count, int64_t& available);

    Kind kind_;
    std::ifstream file_;
    std::vector<uint8_t> window_;
    int64_t windowStart_ = 0;
    std::optional<int64_t> expectedAt_; // where the next packet lies when nothing is skipped
    std::optional<uint32_t> fixed_;     // of the stream's first frame
    int samplesPerFrame_ = 0;
    int64_t next_ = 0;
    std::deque<int> nearLengths_; // of the last intact frames
    int64_t damagedBytes_ = 0;   // skipped or in packets that are not a frame, since the last intact frame
    int64_t damagedPackets_ = 0; // stamped since the last intact frame
};

} // namespace sonvale::engine
