/*
 * Builds the audio the engine tests feed in, and reads back what the engine produces. The sample
 * generators return interleaved doubles in -1..1, and writeWav serialises them by hand into a
 * RIFF/WAVE file. The decoders go the other way. decodeSpan drives the engine's DecodedStream, and
 * decodeWithGStreamer runs an external pipeline into a float WAV that it reads back through
 * decodeSpan. primingOf and decodeIntegerSamples call libavformat and libavcodec directly.
 */
#include "tests/engine/AudioTestFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/DecodedStream.h"
#include "engine/FfmpegHandles.h"

namespace sonvale::test {
namespace {

// Writes the lowest `bytes` bytes of value, least significant first: value 0x1234 with bytes 2
// puts 0x34, then 0x12. Higher bits are dropped, so a negative int64 cast to uint64 comes out as
// its two's-complement low bytes.
void putLittleEndian(std::ofstream& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(char((value >> (8 * i)) & 0xff));
}

} // namespace

std::vector<double> toneSamples(const ToneSpec& tone)
{
    // The frame count is rounded, not truncated: 0.2 s at 44100 Hz is 8820 frames, which is 17640
    // values in stereo.
    const auto frames = size_t(std::llround(tone.seconds * tone.sampleRate));
    std::vector<double> samples(frames * tone.channels);
    for (size_t i = 0; i < frames; ++i) {
        const double v = tone.amplitude * std::sin(2 * std::numbers::pi * tone.frequency * double(i) / tone.sampleRate);
        for (int c = 0; c < tone.channels; ++c)
            samples[i * tone.channels + c] = v;
    }
    return samples;
}

std::vector<double> hotMasterSamples(double seconds, int sampleRate, int channels)
{
    const auto frames = size_t(std::llround(seconds * sampleRate));
    std::vector<double> samples;
    samples.reserve(frames * channels);
    uint32_t noise = 1;
    for (size_t frame = 0; frame < frames; ++frame) {
        const double t = double(frame) / sampleRate;
        // The tone at a quarter of the rate advances pi/2 per frame from pi/4, so the samples only
        // reach ±0.01·sin(pi/4) ≈ ±0.00707, while the continuous peak of 0.01 lies between them.
        double value = 0.01 * std::sin(std::numbers::pi * (double(frame) / 2 + 0.25));
        for (const double hz : {110.0, 220.0, 277.2, 329.6})
            value += 0.025 * std::sin(2 * std::numbers::pi * hz * t);
        const double sinceHit = std::fmod(t, 0.5);
        // A 32-bit linear congruential step that wraps modulo 2^32 through unsigned overflow;
        // starting from 1, every call makes the same noise.
        noise = noise * 1664525u + 1013904223u;
        const double white = double(noise) / 2147483648.0 - 1;
        // A noise burst fills the first 90 ms of each 500 ms period and decays with a 15 ms time
        // constant.
        if (sinceHit < 0.09)
            value += 0.5 * white * std::exp(-sinceHit / 0.015);
        samples.insert(samples.end(), channels, value);
    }
    return samples;
}

void writeWav(const std::filesystem::path& path, const std::vector<double>& samples, const WavFormat& format)
{
    const int bytesPerSample = format.bitsPerSample / 8;
    const uint32_t dataBytes = uint32_t(samples.size() * bytesPerSample);
    // A channel mask forces the extensible layout, since only that layout has a field for it.
    const bool extensible = format.extensible || format.channelMask != 0;
    const uint32_t fmtBytes = extensible ? 40 : 16;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes of WAVE, the fmt chunk's 8-byte
    // header and its body, then the data chunk's 8-byte header and its samples.
    putLittleEndian(out, 20 + fmtBytes + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLittleEndian(out, fmtBytes, 4);
    // 3 is the IEEE float code and 1 is integer PCM; an extensible file writes 0xfffe here and
    // puts the code into its sub-format.
    const int code = format.floatingPoint ? 3 : 1;
    putLittleEndian(out, extensible ? 0xfffe : code, 2);
    putLittleEndian(out, format.channels, 2);
    putLittleEndian(out, format.sampleRate, 4);
    // Byte rate: 44100 Hz stereo 16-bit gives 44100·2·2 = 176400, and the uint64 widening keeps
    // the product from overflowing int.
    putLittleEndian(out, uint64_t(format.sampleRate) * format.channels * bytesPerSample, 4);
    putLittleEndian(out, format.channels * bytesPerSample, 2);
    putLittleEndian(out, format.bitsPerSample, 2);
    if (extensible) {
        // The extension size covers the 22 bytes that follow: valid bits, mask and the 16-byte
        // sub-format.
        putLittleEndian(out, 22, 2);
        putLittleEndian(out, format.bitsPerSample, 2);
        putLittleEndian(out, format.channelMask, 4);
        putLittleEndian(out, code, 2); // the sub-format GUID: the format code, then a fixed tail
        out.write("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    }
    out.write("data", 4);
    putLittleEndian(out, dataBytes, 4);
    // The largest positive integer at the given depth, such as 32767 for 16 bits or 127 for 8.
    const double fullScale = std::ldexp(1.0, format.bitsPerSample - 1) - 1;
    for (double s : samples) {
        if (format.floatingPoint) {
            const float f = float(s);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            putLittleEndian(out, bits, 4);
            continue;
        }
        // Rounds to the nearest integer: 0.5 at 16 bits gives llround(16383.5) = 16384.
        const auto v = int64_t(std::llround(s * fullScale));
        // 8-bit WAV is unsigned with silence at 128, so 0.5 becomes 64 + 128 = 192; the other
        // depths are signed.
        putLittleEndian(out, format.bitsPerSample == 8 ? uint64_t(v + 128) : uint64_t(v), bytesPerSample);
    }
}

void writeWav(const std::filesystem::path& path, const std::vector<double>& samples, int sampleRate, int channels,
              int bitsPerSample)
{
    // The designated initialisers leave floatingPoint, channelMask and extensible at their
    // defaults, so this overload writes plain integer PCM.
    writeWav(path, samples, {.sampleRate = sampleRate, .channels = channels, .bitsPerSample = bitsPerSample});
}

void writeToneWav(const std::filesystem::path& path, const ToneSpec& tone)
{
    writeWav(path, toneSamples(tone), tone.sampleRate, tone.channels, tone.bitsPerSample);
}

namespace {

DecodedAudio decodeSpan(const std::filesystem::path& path, const std::optional<engine::SourceSpan>& span)
{
    DecodedAudio audio;
    engine::DecodedStream stream(nullptr);
    // On a failed open, rate and channels stay 0 and there are no samples, which seconds() reports
    // as 0.
    if (!stream.open(path.string(), span))
        return audio;
    audio.sampleRate = stream.info().sampleRate;
    audio.channels = stream.info().channels;
    stream.startOutput(audio.sampleRate, audio.channels, stream.info().channelMask);
    std::vector<double> block;
    // Appends each interleaved block until read fails or reports the end.
    for (bool end = false;;) {
        if (!stream.read(block, end) || end)
            break;
        audio.samples.insert(audio.samples.end(), block.begin(), block.end());
    }
    return audio;
}

} // namespace

DecodedAudio decodeAudio(const std::filesystem::path& path)
{
    return decodeSpan(path, std::nullopt);
}

DecodedAudio decodeAudioBetween(const std::filesystem::path& path, int64_t fromCdFrame, int64_t toCdFrame)
{
    return decodeSpan(path, engine::SourceSpan{fromCdFrame, toCdFrame});
}

bool runQuietly(const std::string& command)
{
    // std::system returns 0 only when the shell ran the line and it exited with status 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool gstreamerAvailable()
{
    return runQuietly("gst-launch-1.0 --version");
}

DecodedAudio decodeWithGStreamer(const std::filesystem::path& path)
{
    // mkdtemp fills in the trailing XXXXXX of this writable array in place; when it fails, nothing
    // was created and the result is empty.
    char folder[] = "/tmp/sonvale-gstreamer-XXXXXX";
    if (!::mkdtemp(folder))
        return {};
    const std::string wav = std::string(folder) + "/decoded.wav";
    const std::string source = "location=" + path.string(), sink = "location=" + wav;
    // 32-bit float keeps what the decoder gives; the rate and channels stay the file's.
    const char* const argv[] = {"gst-launch-1.0", "-q", "filesrc", source.c_str(), "!", "decodebin", "!",
                                "audioconvert", "!", "audio/x-raw,format=F32LE", "!", "wavenc", "!", "filesink",
                                sink.c_str(), nullptr};
    DecodedAudio audio;
    // Forking and calling execvp, rather than going through a shell, lets paths with spaces or
    // quotes reach gst-launch as single arguments.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child silences its output; if execvp returns, _exit(127) leaves without running any
        // of the parent's cleanup.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    // The WAV is read only when the fork worked and the child exited normally with status 0; in
    // every other case the result stays empty.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        audio = decodeAudio(wav);
    // The temporary folder is removed whether the pipeline succeeded or not.
    std::filesystem::remove_all(folder);
    return audio;
}

DecodedAudio realMusic(int64_t fromCdFrame, int64_t toCdFrame, const std::string& piece)
{
    return decodeAudioBetween("/usr/share/games/singularity/music/" + piece + ".ogg", fromCdFrame, toCdFrame);
}

int64_t primingOf(const std::filesystem::path& path)
{
    using namespace engine;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    InputFormatPtr format(raw);
    PacketPtr packet(av_packet_alloc());
    if (av_read_frame(format.get(), packet.get()) < 0)
        return -1;
    const AVStream& stream = *format->streams[packet->stream_index];
    // Rescales the first packet's pts from the stream time base into samples and negates it: pts
    // −1024 in a 1/48000 base at 48000 Hz gives 1024.
    return -av_rescale_q(packet->pts, stream.time_base, AVRational{1, stream.codecpar->sample_rate});
}

std::vector<int32_t> decodeIntegerSamples(const std::filesystem::path& path)
{
    using namespace engine;
    std::vector<int32_t> samples;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return samples;
    InputFormatPtr format(raw);
    const AVCodec* decoder = nullptr;
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return samples;
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0)
        return samples;
    CodecContextPtr codec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), raw->streams[index]->codecpar);
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return samples;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // Drains every frame the decoder has ready; it runs after each accepted packet and once more
    // after the flush.
    auto receive = [&] {
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            const auto sampleFormat = AVSampleFormat(frame->format);
            const bool planar = av_sample_fmt_is_planar(sampleFormat);
            const int bytes = av_get_bytes_per_sample(sampleFormat);
            const int channels = frame->ch_layout.nb_channels;
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int c = 0; c < channels; ++c) {
                    // Planar formats keep one plane per channel; packed formats interleave in
                    // plane 0, so channel c of sample i is at (i·channels + c)·bytes.
                    const uint8_t* at = planar ? frame->extended_data[c] + size_t(i) * bytes
                                               : frame->extended_data[0] + (size_t(i) * channels + c) * bytes;
                    int32_t value = 0;
                    // Left-aligns to 32 bits. An unsigned 8-bit 0x80 becomes 0 and 0xff becomes
                    // 0x7f000000, 16-bit bytes 0x34 0x12 give 0x12340000, and 4-byte samples are
                    // copied unchanged.
                    if (bytes == 1)
                        value = int32_t(uint32_t(*at ^ 0x80) << 24);
                    else if (bytes == 2)
                        value = int32_t(uint32_t(uint16_t(at[0] | at[1] << 8)) << 16);
                    else
                        std::memcpy(&value, at, 4);
                    samples.push_back(value);
                }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) == 0)
            receive();
        av_packet_unref(packet.get());
    }
    // A null packet starts draining, so the decoder's last buffered frames come out in the final
    // receive.
    avcodec_send_packet(codec.get(), nullptr);
    receive();
    return samples;
}

std::string chapterSheet(const std::string& imageName, int chapters, int framesEach)
{
    std::string sheet = "TITLE \"Long Book\"\nFILE \"" + imageName + "\" WAVE\n";
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        const int frame = (chapter - 1) * framesEach;
        char lines[96];
        // At 75 frames a second, framesEach 100 puts chapter 3 at frame 200, which is 2 s and 50
        // frames, written 00:02:50.
        std::snprintf(lines, sizeof lines, "  TRACK %02d AUDIO\n    TITLE \"Chapter\"\n    INDEX 01 %02d:%02d:%02d\n",
                      chapter, frame / 75 / 60, frame / 75 % 60, frame % 75);
        sheet += lines;
    }
    return sheet;
}

void writeRandomBytes(const std::filesystem::path& path, size_t size, unsigned seed)
{
    // A seeded mt19937 writes the same bytes for the same seed, taking each byte from the low 8
    // bits of one draw.
    std::mt19937 random(seed);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i)
        out.put(char(random() & 0xff));
}

} // namespace sonvale::test
