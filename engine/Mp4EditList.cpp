#include "engine/Mp4EditList.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/ByteOrder.h"

namespace sonvale::engine {
namespace {

// One box inside a buffer: where its contents start and end.
struct Box {
    char type[4];
    size_t contents;
    size_t end;
};

// The boxes between `from` and `to` of `data`, stopping at the first that does not fit.
std::vector<Box> boxesIn(const std::vector<unsigned char>& data, size_t from, size_t to)
{
    std::vector<Box> boxes;
    while (from + 8 <= to) {
        uint64_t size = readBigEndian(&data[from], 4);
        size_t header = 8;
        if (size == 1 && from + 16 <= to)
            size = readBigEndian(&data[from + 8], 8), header = 16;
        else if (size == 0)
            size = to - from;
        if (size < header || size > to - from)
            break;
        Box box{};
        std::memcpy(box.type, &data[from + 4], 4);
        box.contents = from + header;
        box.end = from + size;
        boxes.push_back(box);
        from = box.end;
    }
    return boxes;
}

bool is(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

bool wide(const std::vector<unsigned char>& data, const Box& box) { return data[box.contents] == 1; }

// Where a full box's field lies that sits `offset0` bytes after the version and flags in version 0,
// `offset1` in version 1; 0 when the box is too short for its `size` bytes.
size_t fieldAt(const std::vector<unsigned char>& data, const Box& box, size_t offset0, size_t offset1, int size)
{
    if (box.contents + 4 > box.end)
        return 0;
    const size_t at = box.contents + 4 + (wide(data, box) ? offset1 : offset0);
    return at + size <= box.end ? at : 0;
}

class MoovEditor {
public:
    MoovEditor(std::vector<unsigned char>& moov, size_t header, int64_t priming, int64_t frames, int sampleRate,
               int channels)
        : moov_(moov), header_(header), priming_(priming), frames_(frames), sampleRate_(sampleRate),
          channels_(channels)
    {
    }

    bool apply()
    {
        const std::vector<Box> children = boxesIn(moov_, header_, moov_.size());
        for (const Box& box : children)
            if (is(box, "mvhd") && !setMovieDuration(box))
                return false;
        if (!timescale_)
            return false;
        for (const Box& box : children)
            if (is(box, "trak") && !setTrackDuration(box))
                return false;
        for (const Box& box : children)
            if (is(box, "trak"))
                stateChannels(box);
        return true;
    }

private:
    // `halves` half samples in movie time, to the nearest unit.
    uint64_t inMovieTime(int64_t halves) const
    {
        return (uint64_t(halves) * timescale_ + uint64_t(sampleRate_)) / (2 * uint64_t(sampleRate_));
    }
    // To the middle of the last sample: a whole sample where the movie counts whole samples.
    uint64_t duration() const { return frames_ > 0 ? inMovieTime(2 * frames_ - 1) : 0; }

    bool setMovieDuration(const Box& mvhd)
    {
        const int size = wide(moov_, mvhd) ? 8 : 4;
        const size_t timescaleAt = fieldAt(moov_, mvhd, 8, 16, 4), at = fieldAt(moov_, mvhd, 12, 20, size);
        if (!timescaleAt || !at)
            return false;
        timescale_ = readBigEndian(&moov_[timescaleAt], 4);
        writeBigEndian(&moov_[at], size, inMovieTime(2 * (priming_ + frames_)));
        return true;
    }

    bool setTrackDuration(const Box& trak)
    {
        for (const Box& box : boxesIn(moov_, trak.contents, trak.end)) {
            if (is(box, "tkhd")) {
                const int size = wide(moov_, box) ? 8 : 4;
                const size_t at = fieldAt(moov_, box, 16, 24, size);
                if (!at)
                    return false;
                writeBigEndian(&moov_[at], size, duration());
            } else if (is(box, "edts")) {
                for (const Box& elst : boxesIn(moov_, box.contents, box.end))
                    if (is(elst, "elst") && !setLastEdit(elst))
                        return false;
            }
        }
        return true;
    }

    // The edits before the last (an empty one that delays the track) keep their length.
    bool setLastEdit(const Box& elst)
    {
        if (elst.contents + 8 > elst.end)
            return false;
        const int field = wide(moov_, elst) ? 8 : 4;
        const size_t entrySize = 2 * field + 4;
        const uint64_t count = readBigEndian(&moov_[elst.contents + 4], 4);
        const size_t entries = elst.contents + 8;
        if (count == 0 || entries + count * entrySize > elst.end)
            return false;
        uint64_t before = 0;
        for (uint64_t i = 0; i + 1 < count; ++i)
            before += readBigEndian(&moov_[entries + i * entrySize], field);
        if (before > duration())
            return false;
        writeBigEndian(&moov_[entries + (count - 1) * entrySize], field, duration() - before);
        return true;
    }

    // FFmpeg's writer states 2 channels in every AAC sample entry of an MP4 file, which TagLib
    // reports as the stream's count. Decoders take the count from the stream's own configuration.
    void stateChannels(const Box& trak)
    {
        Box box = trak;
        for (const char* type : {"mdia", "minf", "stbl", "stsd"}) {
            const std::vector<Box> children = boxesIn(moov_, box.contents, box.end);
            const auto child = std::find_if(children.begin(), children.end(), [&](const Box& b) { return is(b, type); });
            if (child == children.end())
                return;
            box = *child;
        }
        // The stsd's version, flags and entry count come before its entries. A sound entry of
        // version 0 holds reserved bytes and its data reference (8 bytes), version, revision and
        // vendor (8), then the channel count.
        constexpr size_t kEntriesAt = 8, kVersionAt = 8, kChannelsAt = 16;
        for (const Box& entry : boxesIn(moov_, box.contents + kEntriesAt, box.end))
            if (is(entry, "mp4a") && entry.contents + kChannelsAt + 2 <= entry.end
                && readBigEndian(&moov_[entry.contents + kVersionAt], 2) == 0)
                writeBigEndian(&moov_[entry.contents + kChannelsAt], 2, uint64_t(channels_));
    }

    std::vector<unsigned char>& moov_;
    const size_t header_;
    const int64_t priming_;
    const int64_t frames_;
    const int sampleRate_;
    const int channels_;
    uint64_t timescale_ = 0;
};

// Whether GStreamer cuts exactly `priming` frames at `sampleRate` from a stream of packets of
// `frameSize`. It turns the edit list's media time and each packet's time into nanoseconds,
// rounding down, and drops the samples that lie wholly between them. A priming that ends inside a
// packet is cut whole when that packet's time lost at least as much as the media time did. One that
// ends where a packet starts is cut whole when the media time lost under half a nanosecond: the
// packet before ends at its duration rounded to the nearest nanosecond.
bool gstreamerCutsExactly(int64_t priming, int frameSize, int sampleRate)
{
    constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
    // What rounding `frames` down to whole nanoseconds drops, in 1/sampleRate nanoseconds.
    const auto dropped = [&](int64_t frames) { return frames * kNanosecondsPerSecond % sampleRate; };
    const int64_t packetStart = priming - priming % frameSize;
    if (packetStart == priming)
        return dropped(priming) * 2 < sampleRate;
    return dropped(packetStart) >= dropped(priming);
}

} // namespace

int Mp4EditList::movieTimescale(int sampleRate) { return 2 * sampleRate; }

Status Mp4EditList::endAfter(const std::string& path, int64_t priming, int64_t frames, int sampleRate, int channels)
{
    const Status unreadable = Status::failure("cannot set the length of the MP4 result");
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    unsigned char header[16];
    for (uint64_t at = 0; file.seekg(std::streamoff(at)) && file.read(reinterpret_cast<char*>(header), 8);) {
        uint64_t size = readBigEndian(header, 4);
        size_t headerSize = 8;
        if (size == 1 && file.read(reinterpret_cast<char*>(header + 8), 8))
            size = readBigEndian(header + 8, 8), headerSize = 16;
        if (size < headerSize)
            return unreadable;
        if (std::memcmp(header + 4, "moov", 4) != 0) {
            at += size;
            continue;
        }
        std::vector<unsigned char> moov(size);
        if (!file.seekg(std::streamoff(at)) || !file.read(reinterpret_cast<char*>(moov.data()), std::streamsize(size)))
            return unreadable;
        if (!MoovEditor(moov, headerSize, priming, frames, sampleRate, channels).apply())
            return unreadable;
        file.seekp(std::streamoff(at));
        file.write(reinterpret_cast<const char*>(moov.data()), std::streamsize(size));
        return file.flush() ? Status::success() : Status::failure("cannot write the MP4 result's length");
    }
    return unreadable;
}

int64_t Mp4EditList::primingGStreamerCuts(int64_t leastPriming, int frameSize, int sampleRate)
{
    constexpr int kMostFrames = 8;
    for (int64_t priming = leastPriming; priming < leastPriming + kMostFrames * frameSize; priming += frameSize)
        if (gstreamerCutsExactly(priming, frameSize, sampleRate))
            return priming;
    return leastPriming;
}

} // namespace sonvale::engine
