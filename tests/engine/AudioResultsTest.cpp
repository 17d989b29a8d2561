// Results as a careful listener checks them: every source is generated here, converted, and the
// result decoded back and measured: peaks per channel, exact lengths, bits, distortion.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>

#include <lame/lame.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/mp4file.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "engine/ItemConverter.h"
#include "engine/OutputSettings.h"
#include "engine/Transcoder.h"
#include "tests/engine/AudioProbe.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/support/TempHome.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;
using test::WavFormat;

// Channel `c` of interleaved samples.
std::vector<double> channel(const test::DecodedAudio& audio, int c)
{
    std::vector<double> out;
    for (size_t i = size_t(c); i < audio.samples.size(); i += size_t(audio.channels))
        out.push_back(audio.samples[i]);
    return out;
}

double peakOf(const std::vector<double>& samples)
{
    double peak = 0;
    for (double s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

// Amplitude of `frequency` over the first `frames` samples (a whole number of its periods).
double amplitudeAt(const std::vector<double>& samples, double frequency, int rate, size_t frames)
{
    double re = 0, im = 0;
    for (size_t n = 0; n < frames; ++n) {
        re += samples[n] * std::cos(2 * std::numbers::pi * frequency * double(n) / rate);
        im -= samples[n] * std::sin(2 * std::numbers::pi * frequency * double(n) / rate);
    }
    return 2 * std::hypot(re, im) / double(frames);
}

// Every channel carries its own tone: channel c at 440 + 110 c Hz, so a channel moved or mixed
// into another shows.
std::vector<double> tones(const WavFormat& f, double seconds, double amplitude, bool sameOnEvery = false)
{
    const auto frames = size_t(seconds * f.sampleRate);
    std::vector<double> samples(frames * f.channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < f.channels; ++c) {
            const double hz = sameOnEvery ? 440 : 440 + 110 * c;
            samples[i * f.channels + c] = amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / f.sampleRate);
        }
    return samples;
}

struct Source {
    WavFormat format;
    std::function<std::vector<double>(const WavFormat&)> signal;
};

// The sources of the table, by name.
const std::map<std::string, Source>& sources()
{
    static const std::map<std::string, Source> all{
        // A hot 5.1 master: every channel peaks at -3.1 dBFS, in phase, so a plain sum goes far over.
        {"hot51", {{.channels = 6, .bitsPerSample = 24, .channelMask = 0x3f},
                   [](const WavFormat& f) { return tones(f, 2, 0.7, true); }}},
        {"loudStereo", {{}, [](const WavFormat& f) { return tones(f, 2, 0.99, true); }}},
        {"mono", {{.channels = 1}, [](const WavFormat& f) { return tones(f, 2, 0.5); }}},
        {"quad", {{.channels = 4, .channelMask = 0x33}, [](const WavFormat& f) { return tones(f, 2, 0.5); }}},
        {"three", {{.channels = 3}, [](const WavFormat& f) { return tones(f, 2, 0.5); }}},
        {"eight", {{.channels = 8, .bitsPerSample = 24}, [](const WavFormat& f) { return tones(f, 1, 0.5); }}},
        {"stereo16", {{}, [](const WavFormat& f) { return tones(f, 2, 0.5); }}},
        {"floatOver", {{.bitsPerSample = 32, .floatingPoint = true}, [](const WavFormat& f) { return tones(f, 2, 1.5); }}},
        {"int32", {{.bitsPerSample = 32}, [](const WavFormat& f) { return tones(f, 2, 0.5); }}},
        {"hi48", {{.sampleRate = 48000, .bitsPerSample = 24}, [](const WavFormat& f) { return tones(f, 3, 0.5); }}},
    };
    return all;
}

struct Case {
    const char* name;
    const char* source;
    OutputSettings settings;
    int channels;
    bool bitExact = false;       // the result's samples are the source's, bit for bit
    double peakAtMost = 0;       // of any channel, in full scale; 0: not checked
    double channelLevel = 0;     // every channel peaks at this (within one 16-bit step); 0: not checked
    const char* codec = nullptr; // FFmpeg's name of the result's codec; null: not checked
    const char* note = "";       // among the conversion's notes
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One step of 16 bits; where a mix leaves the grid, dither may add up to one more.
constexpr double kStep16 = 1.0 / 32768;

const Case kCases[] = {
    {"surround_to_stereo_stays_below_the_source_peak", "hot51",
     {OutputFormat::Wav, PcmOptions{.codec = 3, .channels = 2}}, 2, false, 0.7 + 2 * kStep16},
    {"surround_to_mp3_with_default_options_does_not_clip", "hot51", {OutputFormat::Mp3, Mp3Options{}}, 2, false, 0.8},
    {"stereo_to_mono_stays_below_the_source_peak", "loudStereo",
     {OutputFormat::Wav, PcmOptions{.codec = 3, .channels = 1}}, 1, false, 0.99 + 2 * kStep16},
    {"mono_to_stereo_keeps_the_level", "mono", {OutputFormat::Wav, PcmOptions{.codec = 3, .channels = 2}}, 2, false,
     0, 0.5},
    {"quad_as_source_keeps_every_channel_in_wav", "quad", {OutputFormat::Wav, PcmOptions{}}, 4, true},
    {"quad_as_source_keeps_every_channel_in_flac", "quad", {OutputFormat::Flac, FlacOptions{}}, 4, true},
    {"quad_as_source_keeps_every_channel_in_alac", "quad", {OutputFormat::M4a, M4aOptions{.codec = 43}}, 4, true,
     0, 0, "alac", "no quad layout"},
    {"mono_in_aac", "mono", {OutputFormat::M4a, M4aOptions{.codec = 37}}, 1, false, 0, 0, "aac"},
    {"mono_in_alac", "mono", {OutputFormat::M4a, M4aOptions{.codec = 43}}, 1, true, 0, 0, "alac"},
    {"surround_in_aac", "hot51", {OutputFormat::M4a, M4aOptions{.codec = 37}}, 6, false, 0, 0, "aac"},
    {"three_channels_in_alac", "three", {OutputFormat::M4a, M4aOptions{.codec = 43}}, 3, true},
    {"eight_channels_in_alac", "eight", {OutputFormat::M4a, M4aOptions{.codec = 43}}, 8, true},
    {"sixteen_bits_to_sixteen_bits_wav_is_bit_exact", "stereo16", {OutputFormat::Wav, PcmOptions{.codec = 3}}, 2, true},
    {"sixteen_bits_to_flac_is_bit_exact", "stereo16", {OutputFormat::Flac, FlacOptions{.sampleSize = 2}}, 2, true},
    {"sixteen_bits_to_alac_is_bit_exact", "stereo16", {OutputFormat::M4a, M4aOptions{.codec = 43}}, 2, true},
    {"float_over_full_scale_stays_float_on_automatic", "floatOver", {OutputFormat::Wav, PcmOptions{}}, 2, true, 0, 0,
     "pcm_f32le"},
    {"float_over_full_scale_in_aiff_stays_float", "floatOver", {OutputFormat::Aiff, PcmOptions{}}, 2, true, 0, 0,
     "pcm_f32be"},
    {"float_over_full_scale_to_flac_says_it_clipped", "floatOver", {OutputFormat::Flac, FlacOptions{}}, 2, false, 1.0,
     0, "flac", "above full scale were clipped"},
    {"thirty_two_bit_integer_is_bit_exact", "int32", {OutputFormat::Wav, PcmOptions{}}, 2, true, 0, 0, "pcm_s32le"},
    {"thirty_two_bit_integer_in_aiff_is_bit_exact", "int32", {OutputFormat::Aiff, PcmOptions{.codec = 12}}, 2, true},
};

class AudioResultsTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new test::TempDir;
        for (const auto& [name, source] : sources())
            test::writeWav(sourcePath(name), source.signal(source.format), source.format);
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path sourcePath(const std::string& name) { return dir_->path() / (name + ".wav"); }

    static test::TempDir* dir_;
};
test::TempDir* AudioResultsTest::dir_ = nullptr;

TEST_P(AudioResultsTest, DecodesBackAsTheSettingsPromise)
{
    const Case& c = GetParam();
    const fs::path source = sourcePath(c.source);
    const fs::path out = dir_->path() / (std::string(c.name) + ".out");
    Transcoder transcoder(nullptr, nullptr);
    const Status status = transcoder.run(source, out, c.settings);
    ASSERT_TRUE(status.isOk()) << status.message();

    const test::DecodedAudio result = test::decodeAudio(out);
    ASSERT_EQ(result.channels, c.channels);
    // Tag editors and file managers show what the container states, which TagLib reads.
    const TagLib::FileRef properties(out.c_str());
    ASSERT_TRUE(properties.audioProperties());
    EXPECT_EQ(properties.audioProperties()->channels(), c.channels);
    EXPECT_NEAR(result.seconds(), test::decodeAudio(source).seconds(), 0.03);
    if (c.bitExact) {
        EXPECT_TRUE(test::decodeIntegerSamples(source) == test::decodeIntegerSamples(out));
    }
    for (int ch = 0; ch < result.channels; ++ch) {
        const double peak = peakOf(channel(result, ch));
        if (c.peakAtMost > 0) {
            EXPECT_LE(peak, c.peakAtMost) << "channel " << ch;
        }
        if (c.channelLevel > 0) {
            EXPECT_NEAR(peak, c.channelLevel, kStep16) << "channel " << ch;
        }
    }
    if (c.codec) {
        EXPECT_EQ(test::AudioProbe::of(out).codec, c.codec);
    }
    std::string notes;
    for (const auto& n : transcoder.notes())
        notes += n + ";";
    EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
}

INSTANTIATE_TEST_SUITE_P(Table, AudioResultsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A 24-bit tone at -90 dBFS is about one step of 16 bits: rounded alone it turns into a square-ish
// wave whose odd harmonics stand about 10 dB below it. Dither keeps it a tone in a steady hiss.
TEST_F(AudioResultsTest, AQuietTwentyFourBitToneKeepsNoHarmonicsAtSixteenBits)
{
    const WavFormat format{.bitsPerSample = 24};
    const double amplitude = std::pow(10.0, -90.0 / 20);
    std::vector<double> samples(size_t(format.sampleRate) * 2 * 2);
    for (size_t i = 0; i < samples.size() / 2; ++i)
        samples[2 * i] = samples[2 * i + 1] = amplitude * std::sin(2 * std::numbers::pi * 1000 * double(i) / 44100);
    const fs::path source = dir_->path() / "quiet24.wav", out = dir_->path() / "quiet16.wav";
    test::writeWav(source, samples, format);
    Transcoder transcoder(nullptr, nullptr);
    ASSERT_TRUE(transcoder.run(source, out, {OutputFormat::Wav, PcmOptions{.codec = 3}}).isOk());

    const std::vector<double> left = channel(test::decodeAudio(out), 0);
    ASSERT_GE(left.size(), 44100u);
    const double tone = amplitudeAt(left, 1000, 44100, 44100);
    EXPECT_NEAR(20 * std::log10(tone), -90, 1.0);
    for (double harmonic : {2000.0, 3000.0, 5000.0})
        EXPECT_LT(20 * std::log10(amplitudeAt(left, harmonic, 44100, 44100) / tone), -30) << harmonic << " Hz";
}

// Resampled results are as long as the source, to the sample the rates allow.
TEST_F(AudioResultsTest, AResampledResultKeepsTheSourceLength)
{
    const fs::path out = dir_->path() / "hi48-to-44.wav";
    Transcoder transcoder(nullptr, nullptr);
    ASSERT_TRUE(transcoder.run(sourcePath("hi48"), out, {OutputFormat::Wav, PcmOptions{.codec = 3, .sampleRate = 44100}}).isOk());
    const test::DecodedAudio result = test::decodeAudio(out);
    EXPECT_EQ(result.sampleRate, 44100);
    EXPECT_NEAR(double(result.samples.size() / 2), 3 * 44100, 1);
    EXPECT_NEAR(peakOf(channel(result, 0)), 0.5, 0.01);
}

// Raw MPEG frames of a tone from LAME, without an info frame, so two of them joined make one stream
// that changes its format in the middle, as broadcast recordings and joined files do.
std::vector<unsigned char> mp3Frames(int sampleRate, int channels, double seconds)
{
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_out_samplerate(lame, sampleRate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_bWriteVbrTag(lame, 0);
    lame_init_params(lame);
    const auto frames = int(seconds * sampleRate);
    std::vector<float> pcm(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        pcm[size_t(i)] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * i / sampleRate));
    std::vector<unsigned char> bytes(size_t(frames) * 5 / 4 + 7200 * 2);
    int size = lame_encode_buffer_ieee_float(lame, pcm.data(), pcm.data(), frames, bytes.data(), int(bytes.size()));
    size += lame_encode_flush(lame, bytes.data() + size, int(bytes.size()) - size);
    lame_close(lame);
    bytes.resize(size_t(size));
    return bytes;
}

TEST_F(AudioResultsTest, AnMp3ThatChangesItsFormatMidStreamConvertsWhole)
{
    struct Join {
        const char* name;
        int secondRate;
        int secondChannels;
    };
    for (const Join& join : {Join{"stereo-then-mono", 44100, 1}, Join{"44k-then-48k", 48000, 2}}) {
        SCOPED_TRACE(join.name);
        std::vector<unsigned char> bytes = mp3Frames(44100, 2, 2.0);
        const auto second = mp3Frames(join.secondRate, join.secondChannels, 2.0);
        bytes.insert(bytes.end(), second.begin(), second.end());
        const fs::path source = dir_->path() / (std::string(join.name) + ".mp3");
        std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        const fs::path out = dir_->path() / (std::string(join.name) + ".wav");
        Transcoder transcoder(nullptr, nullptr);
        ASSERT_TRUE(transcoder.run(source, out, {OutputFormat::Wav, PcmOptions{.codec = 3}}).isOk());
        const test::DecodedAudio result = test::decodeAudio(out);
        EXPECT_EQ(result.sampleRate, 44100);
        EXPECT_EQ(result.channels, 2);
        // Each part is 2 s plus the coder's delay and padding.
        EXPECT_NEAR(result.seconds(), 4.0, 0.12);
        EXPECT_NEAR(peakOf(channel(result, 1)), 0.5, 0.05);
    }
}

// The iTunSMPB fields of an M4A result: priming, padding, length.
std::vector<long long> itunesGapless(const fs::path& path)
{
    TagLib::MP4::File file(path.c_str());
    std::vector<long long> fields;
    if (!file.isValid() || !file.tag() || !file.tag()->contains("----:com.apple.iTunes:iTunSMPB"))
        return fields;
    std::istringstream text(file.tag()->item("----:com.apple.iTunes:iTunSMPB").toStringList().front().to8Bit());
    std::string field;
    for (int i = 0; i < 4 && text >> field; ++i)
        if (i > 0)
            fields.push_back(std::stoll(field, nullptr, 16));
    return fields;
}

// AAC adds a frame of priming and pads the last frame: the M4A says where the audio lies (edit list
// and iTunSMPB, to the sample), and an AAC source is decoded to exactly its own length.
TEST_F(AudioResultsTest, AacResultsAndSourcesAreGaplessToTheSample)
{
    for (const int64_t frames : {int64_t(3 * 44100 + 123), int64_t(1)}) {
        SCOPED_TRACE(frames);
        const std::string name = "gapless" + std::to_string(frames);
        const fs::path source = dir_->path() / (name + ".wav"), m4a = dir_->path() / (name + ".m4a");
        test::ToneSpec tone{.frequency = 440, .seconds = double(frames) / 44100};
        test::writeToneWav(source, tone);
        ItemJob job;
        job.sourcePath = source;
        job.outputPath = m4a;
        job.settings = {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = 128}};
        job.stripTags = true;
        ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());

        EXPECT_EQ(test::decodeAudio(m4a).samples.size(), size_t(2 * frames)) << "the edit list is exact";
        const auto smpb = itunesGapless(m4a);
        ASSERT_EQ(smpb.size(), 3u);
        // At 44.1 kHz one frame of the lead-in is kept, for GStreamer to cut the priming exactly.
        EXPECT_EQ(smpb[0], 2048) << "the lead-in that codes the start well is not stored, but for a frame";
        EXPECT_EQ((smpb[0] + smpb[1] + smpb[2]) % 1024, 0) << "whole AAC frames";
        EXPECT_EQ(smpb[2], frames);

        // The M4A as a source: priming and padding stay out of the result.
        const fs::path flac = dir_->path() / (name + ".flac");
        Transcoder transcoder(nullptr, nullptr);
        ASSERT_TRUE(transcoder.run(m4a, flac, {OutputFormat::Flac, FlacOptions{}}).isOk());
        EXPECT_EQ(test::decodeAudio(flac).samples.size(), size_t(2 * frames));
    }
}

// The desktop's players decode with GStreamer, which reads the edit list and the encoder delay its
// own way: every format plays there from the source's first sample, at its length to the sample.
TEST_F(AudioResultsTest, EveryFormatPlaysWholeInGStreamer)
{
    if (!test::gstreamerAvailable())
        GTEST_SKIP() << "gst-launch-1.0 is not installed (scripts/setup installs it)";
    struct Row {
        const char* name;
        OutputSettings settings;
        int rate;
        int64_t frames;
        double startErrorDb; // coding error over the first 100 ms at most, under the tone
    };
    const Row rows[] = {
        // A sample of priming let through would show as about -24 dB.
        {"aac", {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = 192}}, 44100, 264601, -35},
        {"aac48", {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = 192}}, 48000, 3 * 48000 + 77, -35},
        {"aac96", {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = 256}}, 96000, 3 * 96000 + 5, -35},
        {"aac8", {OutputFormat::M4a, M4aOptions{.codec = 37}}, 8000, 3 * 8000, -20},
        {"aac-short", {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = 192}}, 44100, 100, 0},
        {"mp3", {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 192}}, 44100, 264601, -20},
        {"flac", {OutputFormat::Flac, FlacOptions{}}, 44100, 264601, -80},
        {"alac", {OutputFormat::M4a, M4aOptions{.codec = 43}}, 44100, 264601, -80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path source = dir_->path() / (std::string("gst-") + row.name + ".wav");
        test::ToneSpec tone{.frequency = 440, .seconds = double(row.frames) / row.rate, .sampleRate = row.rate};
        test::writeToneWav(source, tone);
        const fs::path result = dir_->path() / (std::string("gst-") + row.name + "." + resultExtension(row.settings));
        ItemJob job;
        job.sourcePath = source;
        job.outputPath = result;
        job.settings = row.settings;
        job.stripTags = true;
        ASSERT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());

        const test::DecodedAudio played = test::decodeWithGStreamer(result);
        ASSERT_EQ(played.channels, 2);
        EXPECT_EQ(played.sampleRate, row.rate);
        EXPECT_EQ(int64_t(played.samples.size()) / 2, row.frames);
        if (row.startErrorDb == 0)
            continue;
        // From the first sample on, the tone where it belongs: no lead-in, nothing moved or reversed.
        const std::vector<double> original = test::toneSamples(tone);
        double error = 0, music = 0;
        for (size_t i = 0; i < size_t(row.rate / 10) * 2; ++i) {
            error += std::pow(played.samples[i] - original[i], 2);
            music += original[i] * original[i];
        }
        EXPECT_LT(10 * std::log10(error / music), row.startErrorDb);
    }
}

// AAC of real music at every rate, mono and stereo, plays its exact length in GStreamer; FFmpeg,
// which plays the last packet whole, plays less than one AAC frame more. GStreamer turns the end
// into nanoseconds: a length that ends on a whole millisecond (a second of music) comes out exact
// only if the end lies inside the last sample. A whole piece of nearly four minutes too: nothing
// drifts over a long file.
TEST_F(AudioResultsTest, AacOfRealMusicPlaysItsExactLengthAtEveryRate)
{
    if (!test::gstreamerAvailable())
        GTEST_SKIP() << "gst-launch-1.0 is not installed (scripts/setup installs it)";
    const test::DecodedAudio music = test::realMusic(40 * 75, 43 * 75 + 7);
    const test::DecodedAudio second = test::realMusic(50 * 75, 51 * 75);
    const test::DecodedAudio piece = test::realMusic(0, 222 * 75 + 7, "Coherence");
    ASSERT_FALSE(music.samples.empty() || second.samples.empty() || piece.samples.empty())
        << "the album of singularity-music is missing (scripts/setup installs it)";
    const fs::path source = dir_->path() / "music.wav", secondSource = dir_->path() / "second.wav",
                   longSource = dir_->path() / "piece.wav";
    test::writeWav(source, music.samples, music.sampleRate, 2, 24);
    test::writeWav(secondSource, second.samples, second.sampleRate, 2, 24);
    test::writeWav(longSource, piece.samples, piece.sampleRate, 2, 24);
    struct Row {
        fs::path source;
        int rate;
        uint8_t channels;
    };
    std::vector<Row> rows;
    bool mono = true;
    for (const int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000}) {
        rows.push_back({source, rate, 2});
        rows.push_back({secondSource, rate, uint8_t(mono ? 1 : 2)});
        mono = !mono;
    }
    rows.push_back({longSource, piece.sampleRate, 2});
    for (const auto& [from, rate, channels] : rows) {
        const std::string name = from.stem().string() + std::to_string(rate) + "-" + std::to_string(channels);
        SCOPED_TRACE(name);
        // The length at this rate, as a lossless result has it.
        const fs::path lossless = dir_->path() / (name + ".flac");
        ASSERT_TRUE(Transcoder(nullptr, nullptr)
                        .run(from, lossless, {OutputFormat::Flac, FlacOptions{.sampleRate = rate, .channels = channels}})
                        .isOk());
        const int64_t frames = int64_t(test::decodeAudio(lossless).samples.size()) / channels;
        const fs::path result = dir_->path() / (name + ".m4a");
        ASSERT_TRUE(Transcoder(nullptr, nullptr)
                        .run(from, result,
                             {OutputFormat::M4a, M4aOptions{.codec = 37, .sampleRate = rate, .channels = channels}})
                        .isOk());
        const test::DecodedAudio played = test::decodeWithGStreamer(result);
        ASSERT_EQ(played.channels, channels);
        const int64_t playedFrames = int64_t(played.samples.size()) / channels;
        const int64_t decoded = int64_t(test::decodeAudio(result).samples.size()) / channels;
        std::printf("%s: %lld frames, GStreamer %lld, FFmpeg %lld\n", name.c_str(), (long long)frames,
                    (long long)playedFrames, (long long)decoded);
        EXPECT_EQ(playedFrames, frames);
        EXPECT_GE(decoded, frames);
        EXPECT_LT(decoded, frames + 1024);
    }
}

// A 5.1 master with its surround speakers at the back keeps them there in the formats that can say so.
TEST_F(AudioResultsTest, A51BackSourceKeepsItsLayout)
{
    const fs::path source = dir_->path() / "back51.wav";
    const WavFormat format{.channels = 6, .bitsPerSample = 24, .channelMask = 0x3f}; // FL FR FC LFE BL BR
    test::writeWav(source, tones(format, 1, 0.5), format);
    for (const OutputSettings& settings : {OutputSettings{OutputFormat::Flac, FlacOptions{}},
                                           OutputSettings{OutputFormat::Aiff, PcmOptions{.codec = 4}}}) {
        const fs::path result = dir_->path() / ("back51." + resultExtension(settings));
        SCOPED_TRACE(result.filename().string());
        Transcoder transcoder(nullptr, nullptr);
        ASSERT_TRUE(transcoder.run(source, result, settings).isOk());
        EXPECT_EQ(test::AudioProbe::of(result).channelMask, 0x3fu);
        EXPECT_TRUE(transcoder.notes().empty());
    }
}

// Sources with more channels than a format carries are mixed into what it carries, every channel
// with them. A WAV of more than eight channels that names no speakers (a plain one, or an extensible
// one with mask 0) is read as the speakers in the order of the WAV channel mask: the eight of 7.1
// with its front centres, then back centre, side left and right, top centre, top front left, centre
// and right, top back left. Channels 9 and up mix as the floor speaker below or beside them, at the
// level FFmpeg's mix gives that speaker (1 to its own, 0.707 to its neighbours), the whole mix scaled
// so its largest sum of gains is 1. A tone in phase on channels 9 and up only must come out at the
// level that rule gives each output channel.
TEST_F(AudioResultsTest, EveryChannelOfASourceWiderThanTheFormatReachesTheResult)
{
    constexpr double kTone = 0.5, kHz = 440; // the tone tones() puts on every channel
    struct Row {
        const char* name;
        const char* source;
        OutputSettings settings;
        const char* note;
        std::vector<double> expected; // the tone's amplitude on each output channel, over kTone
        double toleranceDb;
    };
    // Sums of the mix for 16 channels: to stereo the left row holds 7.74 (front, front centre and top
    // front 1 each, centre, back, side, top centre, top front centre and top back 0.707, back centre
    // 0.5), the tone 4.33 of it on the left and 3.62 on the right; to 7.1 the largest rows hold 3;
    // to ALAC's 7.1 with front centres 3.41 (the sides join the backs at 0.707).
    const std::vector<double> to71{1 / 3.0, 1 / 3.0, 2 / 3.0, 0, 1.707 / 3, 0.707 / 3, 1 / 3.0, 1 / 3.0};
    // For 10: the front rows of stereo hold 4.62 on the left (front and front centre 1, centre, back
    // and side 0.707, back centre 0.5), 3.91 on the right; of 7.1 the front rows 2 (the front centres
    // join the fronts); of ALAC's 7.1 the back rows 2.41.
    const std::vector<double> ten71{0, 0, 0, 0, 0.707 / 2, 0.707 / 2, 1 / 2.0, 0};
    const Row rows[] = {
        {"16 to mp3", "wide16", {OutputFormat::Mp3, Mp3Options{}}, "16 channels mixed down to 2 for MP3",
         {4.328 / 7.742, 3.621 / 7.742}, 0.5},
        {"16 to flac", "wide16", {OutputFormat::Flac, FlacOptions{}}, "16 channels mixed down to 8 for FLAC", to71, 0.1},
        {"16 unnamed to flac", "wide16 unnamed", {OutputFormat::Flac, FlacOptions{}},
         "16 channels mixed down to 8 for FLAC", to71, 0.1},
        {"16 to wav", "wide16", {OutputFormat::Wav, PcmOptions{}}, "16 channels mixed down to 8 for WAV", to71, 0.1},
        {"16 to alac", "wide16", {OutputFormat::M4a, M4aOptions{.codec = 43}}, "16 channels mixed down to 8 for ALAC",
         {1 / 3.414, 1 / 3.414, 2 / 3.414, 0, 2.414 / 3.414, 1.414 / 3.414, 0, 0}, 0.1},
        {"16 to aac", "wide16", {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = 320}},
         "16 channels mixed down to 8 for AAC", to71, 0.5},
        {"10 to mp3", "wide10", {OutputFormat::Mp3, Mp3Options{}}, "10 channels mixed down to 2 for MP3",
         {1.207 / 4.621, 0.5 / 4.621}, 0.5},
        {"10 to flac", "wide10", {OutputFormat::Flac, FlacOptions{}}, "10 channels mixed down to 8 for FLAC", ten71, 0.1},
        {"10 to alac", "wide10", {OutputFormat::M4a, M4aOptions{.codec = 43}}, "10 channels mixed down to 8 for ALAC",
         {0, 0, 0, 0, 1.414 / 2.414, 0.707 / 2.414, 0, 0}, 0.1},
        {"10 to aac", "wide10", {OutputFormat::M4a, M4aOptions{.codec = 37, .bitRate = 320}},
         "10 channels mixed down to 8 for AAC", ten71, 0.5},
    };
    for (const auto& [name, format] : {std::pair{"wide10", WavFormat{.channels = 10}},
                                       std::pair{"wide16", WavFormat{.channels = 16}},
                                       std::pair{"wide16 unnamed", WavFormat{.channels = 16, .extensible = true}}}) {
        std::vector<double> samples = tones(format, 2, kTone, true);
        for (size_t i = 0; i < samples.size(); ++i)
            if (int(i % size_t(format.channels)) < 8)
                samples[i] = 0;
        test::writeWav(dir_->path() / (std::string(name) + ".wav"), samples, format);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path source = dir_->path() / (std::string(row.source) + ".wav");
        const fs::path result = dir_->path() / (std::string(row.name) + "." + resultExtension(row.settings));
        Transcoder transcoder(nullptr, nullptr);
        const Status status = transcoder.run(source, result, row.settings);
        ASSERT_TRUE(status.isOk()) << status.message();
        std::string notes;
        for (const std::string& note : transcoder.notes())
            notes += note + "; ";
        EXPECT_NE(notes.find(row.note), std::string::npos) << notes;
        const test::DecodedAudio audio = test::decodeAudio(result);
        ASSERT_EQ(audio.channels, int(row.expected.size()));
        const auto from = size_t(audio.sampleRate / 2), frames = size_t(audio.sampleRate / 2);
        std::string measured;
        for (int c = 0; c < audio.channels; ++c) {
            const std::vector<double> samples = channel(audio, c);
            const double level = amplitudeAt({samples.begin() + long(from), samples.end()}, kHz, audio.sampleRate,
                                             frames) / kTone;
            measured += " " + std::to_string(level).substr(0, 5);
            const double expected = row.expected[size_t(c)];
            if (expected == 0)
                EXPECT_LT(level, 0.003) << "channel " << c;
            else
                EXPECT_NEAR(20 * std::log10(level / expected), 0, row.toleranceDb) << "channel " << c;
        }
        std::printf("%s:%s\n", row.name, measured.c_str());
    }
}

// The index of the LFE among the channels of a speaker mask; -1 when it has none.
int lfeIndex(uint64_t mask)
{
    return mask & AV_CH_LOW_FREQUENCY ? std::popcount(mask & (AV_CH_LOW_FREQUENCY - 1)) : -1;
}

// Layouts a format cannot name go to the nearest it carries: the channels in order when no LFE is
// involved (a quad in ALAC's 4.0, as above), otherwise the smallest layout holding every speaker of
// the source, or else the one that keeps most of its speakers, mixed by speaker. A full-range channel
// never plays on the LFE, nor the LFE elsewhere, and only speakers the source lacks stay silent.
TEST_F(AudioResultsTest, ALayoutTheFormatCannotNameGoesToTheNearestWithoutMovingTheLfe)
{
    constexpr uint64_t k21 = AV_CH_LAYOUT_2POINT1, k60 = AV_CH_LAYOUT_6POINT0, kOctagonal = AV_CH_LAYOUT_OCTAGONAL;
    struct Row {
        const char* name;
        uint64_t sourceMask;
        uint64_t resultMask; // as FFmpeg's decoder names it (its 5.1 has the surrounds at the back)
        const char* note;
        uint64_t silent; // the result's speakers nothing plays on
    };
    const OutputSettings alac{OutputFormat::M4a, M4aOptions{.codec = 43}};
    // ALAC names eight layouts (FLAC and AAC store any): none of these three.
    const Row rows[] = {
        {"2.1", k21, AV_CH_LAYOUT_5POINT1_BACK, "has no 2.1 layout, its speakers kept in 5.1 with the others silent",
         AV_CH_FRONT_CENTER | AV_CH_BACK_LEFT | AV_CH_BACK_RIGHT},
        // ALAC's own 6.1 keeps more of these speakers as they are than its 5.1 or 7.1(wide).
        {"6.0", k60, AV_CH_LAYOUT_6POINT1_BACK, "has no 6.0 layout, channels mixed by speaker into 6.1(back)",
         AV_CH_LOW_FREQUENCY},
        {"octagonal", kOctagonal, AV_CH_LAYOUT_6POINT1_BACK,
         "has no octagonal layout, channels mixed by speaker into 6.1(back)", AV_CH_LOW_FREQUENCY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WavFormat format{.channels = std::popcount(row.sourceMask), .channelMask = uint32_t(row.sourceMask)};
        const fs::path source = dir_->path() / (std::string(row.name) + ".wav");
        test::writeWav(source, tones(format, 1, 0.5), format);
        const fs::path result = dir_->path() / (std::string(row.name) + ".m4a");
        Transcoder transcoder(nullptr, nullptr);
        ASSERT_TRUE(transcoder.run(source, result, alac).isOk());
        std::string notes;
        for (const std::string& note : transcoder.notes())
            notes += note + "; ";
        EXPECT_NE(notes.find(row.note), std::string::npos) << notes;
        EXPECT_EQ(test::AudioProbe::of(result).channelMask, row.resultMask);

        // Channel c of the source carries 440 + 110 c Hz: each reaches the result, and the LFE slot
        // carries the source's LFE alone, or nothing.
        const test::DecodedAudio audio = test::decodeAudio(result);
        ASSERT_EQ(audio.channels, std::popcount(row.resultMask));
        const size_t frames = size_t(audio.sampleRate / 10) * 5;
        for (int c = 0; c < format.channels; ++c) {
            const double hz = 440 + 110 * c;
            double loudest = 0;
            int where = -1;
            for (int out = 0; out < audio.channels; ++out) {
                const double level = amplitudeAt(channel(audio, out), hz, audio.sampleRate, frames);
                if (level > loudest)
                    loudest = level, where = out;
            }
            EXPECT_EQ(where == lfeIndex(row.resultMask), c == lfeIndex(row.sourceMask))
                << "source channel " << c << " plays on result channel " << where;
            EXPECT_GT(loudest, 0.1) << "source channel " << c << " reaches the result";
        }
        // No speaker of the result stays silent that could carry one of the source's.
        AVChannelLayout speakers{};
        av_channel_layout_from_mask(&speakers, row.resultMask);
        for (int out = 0; out < audio.channels; ++out) {
            const std::vector<double> samples = channel(audio, out);
            const double peak = std::abs(*std::max_element(samples.begin(), samples.end(), [](double a, double b) {
                return std::abs(a) < std::abs(b);
            }));
            if (row.silent & (1ULL << av_channel_layout_channel_from_index(&speakers, unsigned(out))))
                EXPECT_LT(peak, 0.001) << "result channel " << out;
            else
                EXPECT_GT(peak, 0.1) << "result channel " << out << " carries a source channel";
        }
    }
}

// However little is missing, and however short the file, a truncation the container's stated length
// shows is refused; a whole file of the same kind converts.
TEST_F(AudioResultsTest, ATruncatedFileIsRefusedAsTruncated)
{
    struct Row {
        const char* name;
        double seconds;
        double missing; // share of the file's bytes cut from its end
    };
    const Row rows[] = {
        {"wav", 4, 0.5}, {"wav", 10, 0.01}, {"wav", 1, 0.1}, {"flac", 3, 0.02}, {"wav", 2, 0}, {"flac", 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(row.seconds) + " s, " +
                     std::to_string(row.missing * 100) + " % missing");
        const fs::path wav = dir_->path() / "whole.wav", source = dir_->path() / (std::string("cut.") + row.name);
        test::writeToneWav(wav, {.seconds = row.seconds});
        if (source.extension() == ".wav")
            fs::copy_file(wav, source, fs::copy_options::overwrite_existing);
        else
            ASSERT_TRUE(Transcoder(nullptr, nullptr).run(wav, source, {OutputFormat::Flac, FlacOptions{}}).isOk());
        fs::resize_file(source, uintmax_t(double(fs::file_size(source)) * (1 - row.missing)));
        Transcoder transcoder(nullptr, nullptr);
        const Status status = transcoder.run(source, dir_->path() / "out.flac", {OutputFormat::Flac, FlacOptions{}});
        if (row.missing == 0) {
            EXPECT_TRUE(status.isOk()) << status.message();
            continue;
        }
        ASSERT_FALSE(status.isOk());
        EXPECT_NE(status.message().find("truncated"), std::string::npos) << status.message();
    }
}

} // namespace
} // namespace sonvale::engine
