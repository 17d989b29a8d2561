#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sonvale::test {

// A sine tone of known frequency, length and level: what the audio tests write and then look for.
struct ToneSpec {
    double frequency = 1000.0;
    double seconds = 2.0;
    double amplitude = 0.5; // of full scale
    int sampleRate = 44100;
    int channels = 2;
    int bitsPerSample = 16; // 8, 16, 24 or 32 (integer PCM)
};

// Interleaved samples of the tone (every channel carries the same tone).
std::vector<double> toneSamples(const ToneSpec& tone);

// Dense and loud-peaked, as a hot master is, interleaved with every channel alike: a soft chord
// (about -21 LUFS) with a noise hit every 500 ms whose peaks reach -2 dBTP, many of them between
// samples, and a tone at a quarter of the rate whose peaks all fall between samples.
std::vector<double> hotMasterSamples(double seconds, int sampleRate, int channels);

// The sample format of a WAV file a test writes.
struct WavFormat {
    int sampleRate = 44100;
    int channels = 2;
    int bitsPerSample = 16;     // 8, 16, 24 or 32; 32 with floatingPoint
    bool floatingPoint = false; // IEEE float samples, written as they are (peaks over 1 too)
    uint32_t channelMask = 0;   // the speakers of an extensible WAV; 0 writes a plain one
    bool extensible = false;    // extensible even without speakers (mask 0)
};

// Writes interleaved samples (nominal range -1..1) as a WAV file, byte by byte.
// Missing folders on the way are created.
void writeWav(const std::filesystem::path& path, const std::vector<double>& samples, const WavFormat& format);
void writeWav(const std::filesystem::path& path, const std::vector<double>& samples, int sampleRate, int channels,
              int bitsPerSample = 16);

// Writes the tone as a plain PCM WAV file, byte by byte, without any library in between.
// Missing folders on the way are created.
void writeToneWav(const std::filesystem::path& path, const ToneSpec& tone);

// A file's audio decoded completely at its own rate, as interleaved floats; empty when it cannot be.
struct DecodedAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<double> samples;
    double seconds() const { return channels ? double(samples.size()) / channels / sampleRate : 0; }
};
DecodedAudio decodeAudio(const std::filesystem::path& path);
// Only the part between two times in CD frames (1/75 s), as a track of a disc image is decoded.
DecodedAudio decodeAudioBetween(const std::filesystem::path& path, int64_t fromCdFrame, int64_t toCdFrame);

// Runs a shell command line, its output thrown away; whether it succeeded. For files made by other
// programs (the ffmpeg and lame command lines).
bool runQuietly(const std::string& command);

// Whether GStreamer's command-line player is installed: the decoder behind the desktop's players.
bool gstreamerAvailable();
// A file decoded by GStreamer as the desktop's players decode it (its own demuxers and decoders),
// as interleaved floats; empty when GStreamer cannot play it.
DecodedAudio decodeWithGStreamer(const std::filesystem::path& path);

// A stretch of real music (drums, bass, pads) from the Creative Commons album that a test package
// installs, decoded at its own rate (48 kHz stereo); empty when the package is missing. `piece` is
// the name of one of the album's files.
DecodedAudio realMusic(int64_t fromCdFrame, int64_t toCdFrame, const std::string& piece = "By-Product");

// The frames the edit list of the MP4 file at `path` skips before the presentation: the first
// packet's time, read with the edit list; -1 when it cannot be read.
int64_t primingOf(const std::filesystem::path& path);

// A lossless file's samples exactly as stored, left-aligned in 32 bits (a 16-bit sample s gives
// s << 16), interleaved; empty when it cannot be decoded. Two files hold the same audio bit for bit
// when these are equal.
std::vector<int32_t> decodeIntegerSamples(const std::filesystem::path& path);

// An audiobook's CUE sheet over one image: `chapters` tracks all titled "Chapter", each
// `framesEach` CD frames (1/75 s) long but the last, which runs to the end of the image.
std::string chapterSheet(const std::string& imageName, int chapters, int framesEach);

// Writes `size` bytes of deterministic noise: a file that is not audio at all.
void writeRandomBytes(const std::filesystem::path& path, size_t size, unsigned seed = 1);

} // namespace sonvale::test
