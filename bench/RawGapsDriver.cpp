// sonvale-raw-gaps: how often the clock of raw MP3 and ADTS AAC streams counts the frames a damaged
// stretch held exactly. Overwrites random bytes of copies of an intact stream at random places, each
// stretch over 1 to 20 frames, reads the copies as the decoder does and prints a line a stretch
// that lost frames or was counted: "<frames lost> <frames counted>", lost from the intact file's
// headers (the frames between the intact frames on either side, which may include whole frames
// just before the damage that the clock can't trust), counted from the clock's stamps of those two
// frames. Damage within one frame's body is the decoder's to find, not the clock's: no line. Says
// on its error output how many packets of damage the clock took for intact frames.
// Usage: sonvale-raw-gaps <intact.aac|.mp3, without tags> <work file> <seed> <copies> <stretches a copy>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/Mp3FrameHeader.h"
#include "engine/RawFrameClock.h"

using namespace sonvale::engine;

namespace {

constexpr int kLongestStretch = 20; // frames
constexpr int kMargin = 25;         // frames at least between stretches, and before the first
constexpr size_t kSignatureBytes = 16;

struct Frame {
    int64_t at;
    int64_t length;
};

// The intact stream's frames, chained from its first byte (it carries no tags) to the end.
std::vector<Frame> framesOf(const std::string& bytes, bool adts, int& samples)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto size = int64_t(bytes.size());
    int64_t at = 0;
    std::vector<Frame> frames;
    while (at + 7 <= size) {
        int64_t length = 0;
        if (adts) {
            if (p[at] != 0xff || (p[at + 1] & 0xf6) != 0xf0)
                break;
            length = (p[at + 3] & 0x03) << 11 | p[at + 4] << 3 | p[at + 5] >> 5;
            samples = 1024;
        } else {
            const std::optional<Mp3FrameHeader> header = Mp3FrameHeader::at(p + at);
            if (!header)
                break;
            length = int64_t(header->length);
            samples = header->samples;
        }
        if (length <= 0 || at + length > size)
            break;
        frames.push_back({at, length});
        at += length;
    }
    return frames;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <intact.aac|.mp3> <work file> <seed> <copies> <stretches a copy>\n", argv[0]);
        return 2;
    }
    const std::string intact = argv[1], work = argv[2];
    const bool adts = intact.ends_with(".aac");
    const int copies = std::stoi(argv[4]), stretches = std::stoi(argv[5]);
    std::mt19937 random(unsigned(std::stoul(argv[3])));
    av_log_set_level(AV_LOG_QUIET);

    std::ifstream in(intact, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), {}};
    int samples = 0;
    const std::vector<Frame> frames = framesOf(whole, adts, samples);
    const auto slot = int64_t(frames.size()) / stretches;
    if (slot < 2 * kMargin + kLongestStretch) {
        std::fprintf(stderr, "%s: %zu frames are too few for %d stretches\n", intact.c_str(), frames.size(), stretches);
        return 1;
    }
    std::unordered_map<int64_t, int64_t> frameAt;
    for (size_t i = 0; i < frames.size(); ++i)
        frameAt[frames[i].at] = int64_t(i);

    int64_t strays = 0;
    for (int copy = 0; copy < copies; ++copy) {
        std::string bytes = whole;
        for (int s = 0; s < stretches; ++s) {
            const int64_t span = std::uniform_int_distribution<int64_t>(1, kLongestStretch)(random);
            const int64_t first = slot * s + kMargin
                                  + std::uniform_int_distribution<int64_t>(0, slot - 2 * kMargin - span)(random);
            const Frame& from = frames[size_t(first)];
            const Frame& to = frames[size_t(first + span - 1)];
            const int64_t start = from.at + std::uniform_int_distribution<int64_t>(0, from.length - 1)(random);
            const int64_t end = to.at + std::uniform_int_distribution<int64_t>(1, to.length)(random);
            for (int64_t i = start; i < std::max(end, start + 1); ++i)
                bytes[size_t(i)] = char(random());
        }
        std::ofstream(work, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, work.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
            std::fprintf(stderr, "%s: the damaged copy does not open\n", intact.c_str());
            return 1;
        }
        RawFrameClock clock(adts ? RawFrameClock::Kind::Adts : RawFrameClock::Kind::Mp3, work);
        AVPacket* packet = av_packet_alloc();
        int64_t lastFrame = -1, lastStamp = 0, cursor = 0;
        while (av_read_frame(format, packet) >= 0) {
            const RawFrameClock::Stamp stamp = clock.stamp(packet->data, packet->size, packet->pos);
            // Where the packet lies in the copy, looked for after the last one (silence makes frames
            // alike) by its first bytes: FFmpeg's parser may join the start of one frame to bytes
            // after a skip.
            const std::string_view data(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
            const auto at = int64_t(bytes.find(data.substr(0, kSignatureBytes), size_t(cursor)));
            cursor = at < 0 ? cursor : at + packet->size;
            const auto frame = frameAt.find(at);
            const int64_t found = frame == frameAt.end() ? -1 : frame->second;
            if (stamp.intact && found < 0)
                ++strays;
            else if (stamp.intact) {
                const int64_t counted = stamp.sample / samples - lastStamp - 1, lost = found - lastFrame - 1;
                if (lastFrame >= 0 && (counted != 0 || lost != 0))
                    std::printf("%lld %lld\n", static_cast<long long>(lost), static_cast<long long>(counted));
                lastFrame = found;
                lastStamp = stamp.sample / samples;
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
    if (strays)
        std::fprintf(stderr, "%s: %lld packets of damage passed as frames\n", intact.c_str(), static_cast<long long>(strays));
    return 0;
}
