#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string_view>

#include "engine/AudioEncoder.h"
#include "engine/Mp3FrameHeader.h"
#include "engine/OggPage.h"
#include "engine/Transcoder.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"

namespace sonvale::engine {
namespace {

constexpr int kRate = 48000; // Opus knows no other
constexpr double kSeconds = 12;
constexpr double kBreakAt = 9.0; // a short pause, well after the middle: where it lands shows the timing

// Music enough that every coder spends bytes on it: a chord over soft noise, with a 300 ms pause.
std::vector<double> musicWithABreak()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::vector<double> samples;
    const int frames = int(kSeconds * kRate);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const bool paused = t >= kBreakAt && t < kBreakAt + 0.3;
        const double chord = 0.15 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t)
                                     + std::sin(2 * M_PI * 329.6 * t + t * t));
        for (int c = 0; c < 2; ++c)
            samples.push_back(paused ? 0 : chord + noise(random));
    }
    return samples;
}

// Ogg sources are written with FFmpeg's coders directly: no result format of ours is Ogg.
void writeOgg(const fs::path& path, const std::vector<double>& samples, AVCodecID codec)
{
    EncoderPlan plan;
    plan.kind = EncoderPlan::Kind::Ffmpeg;
    plan.muxer = "ogg";
    plan.codec = codec;
    plan.sampleRate = kRate;
    plan.bitRate = 128000;
    const auto encoder = AudioEncoder::forPlan(plan);
    ASSERT_TRUE(encoder->open(path).isOk());
    ASSERT_TRUE(encoder->write(samples.data(), int(samples.size() / 2)).isOk());
    ASSERT_TRUE(encoder->finish().isOk());
}

// The first moment after `from` seconds where 20 ms of the first channel fall silent.
double breakStart(const test::DecodedAudio& audio, double from)
{
    const int window = audio.sampleRate / 50;
    const size_t frames = audio.samples.size() / size_t(audio.channels);
    for (size_t start = size_t(from * audio.sampleRate); start + size_t(window) <= frames; start += size_t(window) / 4) {
        double energy = 0;
        for (size_t i = start; i < start + size_t(window); ++i)
            energy += audio.samples[i * size_t(audio.channels)] * audio.samples[i * size_t(audio.channels)];
        if (std::sqrt(energy / window) < 0.005)
            return double(start) / audio.sampleRate;
    }
    return -1;
}

// The file without its Ogg page that starts 40 % in.
std::string withoutAPage(const std::string& ogg)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(ogg.data());
    for (size_t at = 0; at < ogg.size();) {
        const size_t length = OggPage::length(bytes + at, ogg.size() - at);
        if (!length)
            return {};
        if (at > ogg.size() * 2 / 5)
            return ogg.substr(0, at) + ogg.substr(at + length);
        at += length;
    }
    return {};
}

enum class Harm { OverwrittenMidFile, CutInHalf, CutAt999, PageMissing };

std::string damaged(const std::string& whole, Harm harm)
{
    switch (harm) {
    case Harm::PageMissing: return withoutAPage(whole);
    case Harm::OverwrittenMidFile: {
        std::string bytes = whole;
        std::mt19937 random(11);
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4000; ++i)
            bytes[i] = char(random());
        return bytes;
    }
    case Harm::CutInHalf: return whole.substr(0, whole.size() / 2);
    case Harm::CutAt999: return whole.substr(0, whole.size() * 999 / 1000);
    }
    return whole;
}

using DamagedSourcesTest = ConverterFixture;

// Every damaged source is refused as one, or converts with silence where its damage was, its
// length and the time of everything after the damage kept, and a status that says what and where;
// none counts as converted in the batch's summary.
TEST_F(DamagedSourcesTest, AreRefusedOrKeepTheirTimingAndSaySoNeverPassingAsConverted)
{
    const fs::path intact = home_.path() / "intact";
    const std::vector<double> music = musicWithABreak();
    test::writeWav(intact / "music.wav", music, kRate, 2);
    const auto convertFixture = [&](const char* name, const OutputSettings& settings) {
        Transcoder transcoder(nullptr, nullptr);
        ASSERT_TRUE(transcoder.run(intact / "music.wav", intact / name, settings).isOk());
    };
    convertFixture("flac.flac", {OutputFormat::Flac, FlacOptions{}});
    convertFixture("m4a.m4a", {OutputFormat::M4a, M4aOptions{.bitRate = 128}});
    convertFixture("mp3.mp3", {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}});
    writeOgg(intact / "vorbis.ogg", music, AV_CODEC_ID_VORBIS);
    writeOgg(intact / "opus.opus", music, AV_CODEC_ID_OPUS);

    const fs::path wav = intact / "music.wav";
    ASSERT_TRUE(test::runQuietly("lame -t -b 128 '" + wav.string() + "' '" + (intact / "raw mp3.mp3").string() + "'"))
        << "the lame package";
    ASSERT_TRUE(test::runQuietly("ffmpeg -i '" + wav.string() + "' -c:a aac '" + (intact / "adts.aac").string() + "'"));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i '" + wav.string() + "' -c:a libvorbis -page_duration 150000 '"
                    + (intact / "small pages.ogg").string() + "'"));

    const std::vector<Harm> usualHarms{Harm::OverwrittenMidFile, Harm::CutInHalf, Harm::CutAt999};
    struct Kind {
        std::string name; // of the intact file, each with a stem of its own
        std::vector<Harm> harms;
    };
    const std::vector<Kind> kinds{
        {"flac.flac", usualHarms},
        {"m4a.m4a", usualHarms},
        {"vorbis.ogg", usualHarms},
        {"opus.opus", usualHarms},
        {"mp3.mp3", usualHarms},
        {"raw mp3.mp3", usualHarms}, // CBR without an Info tag
        {"adts.aac", {Harm::OverwrittenMidFile}},
        {"small pages.ogg", {Harm::PageMissing}}, // of 0.15 s
    };
    const std::map<Harm, const char*> harmNames{{Harm::OverwrittenMidFile, "overwritten"},
                                                {Harm::CutInHalf, "cut at 50 %"},
                                                {Harm::CutAt999, "cut at 99.9 %"},
                                                {Harm::PageMissing, "page missing"}};
    // Each intact source converts in the same batch: what its damaged copies are measured against.
    for (const Kind& kind : kinds) {
        const std::string whole = contentsOf(intact / kind.name);
        writeText(source_ / ("intact " + kind.name), whole);
        for (const Harm harm : kind.harms)
            writeText(source_ / (harmNames.at(harm) + (" " + kind.name)), damaged(whole, harm));
    }
    settings_.output = {OutputFormat::Wav, PcmOptions{}};

    convert({source_.string()});

    EXPECT_EQ(TQKitConversionListSucceededCount(list_), kinds.size()) << "the intact sources only";
    const std::regex kept(R"(Converted \((\d+\.\d\d) s of damaged audio replaced by silence at (\d+):(\d\d)[,;) ].*)");
    int refused = 0;
    for (const Kind& kind : kinds) {
        const std::string result = fs::path(kind.name).replace_extension(".wav").string();
        EXPECT_EQ(completionOf("intact " + kind.name), "Converted") << kind.name;
        const test::DecodedAudio whole = test::decodeAudio(destination_ / ("intact " + result));
        for (const Harm harm : kind.harms) {
            const std::string name = harmNames.at(harm) + (" " + kind.name);
            SCOPED_TRACE(name);
            const std::string completion = completionOf(name);
            const uint32_t flags = TQKitConversionListItemCompletion(list_, itemNamed(name), nullptr);
            if (completion.starts_with("Failed: ")) {
                ++refused;
                EXPECT_EQ(flags, Item::kFailed);
                EXPECT_NE(harm, Harm::PageMissing) << "a page missing is no reason to refuse the rest";
                continue;
            }
            std::smatch match;
            if (!std::regex_match(completion, match, kept)) {
                ADD_FAILURE() << "neither refused nor kept: " << completion;
                continue;
            }
            EXPECT_TRUE(harm == Harm::OverwrittenMidFile || harm == Harm::PageMissing) << "a cut source is always refused";
            EXPECT_EQ(flags, Item::kCanShowResult | Item::kNeutral);
            // Said where it lies: between the start and the pause.
            const double at = std::stoi(match[2]) * 60 + std::stoi(match[3]);
            EXPECT_GT(at, 1);
            EXPECT_LT(at, kBreakAt);
            EXPECT_GT(std::stod(match[1]), 0);
            const test::DecodedAudio decoded = test::decodeAudio(destination_ / (harmNames.at(harm) + (" " + result)));
            EXPECT_EQ(decoded.samples.size(), whole.samples.size());
            EXPECT_NEAR(breakStart(decoded, kBreakAt - 0.5), breakStart(whole, kBreakAt - 0.5), 0.001);
        }
    }
    EXPECT_GE(refused, 12) << "every cut source, at least";
}

// Two stretches of damage are both named, in order, and each keeps what follows it in its place;
// normalized too, where the render reads back what the analysis pass decoded.
TEST_F(DamagedSourcesTest, EachDamagedStretchIsNamedWhereItLies)
{
    test::writeWav(home_.path() / "music.wav", musicWithABreak(), kRate, 2);
    const OutputSettings flac{OutputFormat::Flac, FlacOptions{}};
    ASSERT_TRUE(Transcoder(nullptr, nullptr).run(home_.path() / "music.wav", home_.path() / "music.flac", flac).isOk());
    std::string bytes = contentsOf(home_.path() / "music.flac");
    for (const double at : {0.3, 0.6})
        std::fill_n(bytes.begin() + ptrdiff_t(double(bytes.size()) * at), 2000, '\x55');
    writeText(home_.path() / "twice.flac", bytes);

    for (const auto normalization : {effects::NormalizationMethod::Off, effects::NormalizationMethod::Loudness}) {
        SCOPED_TRACE(normalization == effects::NormalizationMethod::Off ? "as it is" : "normalized");
        TranscodeOptions options;
        options.effects.normalization = normalization;
        Transcoder transcoder(nullptr, nullptr);
        ASSERT_TRUE(transcoder
                        .run(home_.path() / "twice.flac", home_.path() / "twice.wav", {OutputFormat::Wav, PcmOptions{}},
                             options)
                        .isOk());

        std::smatch match;
        const std::string note = transcoder.damage();
        ASSERT_TRUE(std::regex_match(note, match, std::regex(R"(\d\.\d\d s of damaged audio replaced by silence at 0:0(\d) and 0:0(\d))")))
            << note;
        EXPECT_LT(std::stoi(match[1]), std::stoi(match[2]));
        const test::DecodedAudio result = test::decodeAudio(home_.path() / "twice.wav");
        EXPECT_EQ(result.samples.size(), size_t(kSeconds * kRate) * 2);
        EXPECT_NEAR(breakStart(result, kBreakAt - 0.5), kBreakAt, 0.001);
    }
}

// The frames of a raw AAC stream, or of an MP3 at a variable rate without the tag that counts
// them, vary in length, most of all from music to silence, where they shrink to a few bytes: a
// damaged stretch in a long silence after music is counted in frames of silence, and the music
// after the silence comes in at its time.
TEST_F(DamagedSourcesTest, RawStretchInASilenceKeepsTheTimingAfterIt)
{
    constexpr double kMusicAgain = 13; // s; a silence from 3 s on
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::vector<double> samples;
    for (int i = 0; i < 15 * kRate; ++i) {
        const double t = double(i) / kRate;
        const double music = t < 3 || t >= kMusicAgain ? 0.2 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 331 * t) + noise(random) : 0;
        samples.insert(samples.end(), {music, music});
    }
    const fs::path wav = home_.path() / "music.wav";
    test::writeWav(wav, samples, kRate, 2);
    const auto onset = [](const test::DecodedAudio& audio) {
        const int window = audio.sampleRate / 100;
        for (size_t start = size_t(12 * audio.sampleRate);; start += size_t(window)) {
            double energy = 0;
            for (size_t i = start; i < start + size_t(window) && i * 2 < audio.samples.size(); ++i)
                energy += audio.samples[i * 2] * audio.samples[i * 2];
            if (std::sqrt(energy / window) > 0.05 || start * 2 >= audio.samples.size())
                return double(start) / audio.sampleRate;
        }
    };
    const auto adtsLength = [](const uint8_t* p) { return size_t((p[3] & 0x03) << 11 | p[4] << 3 | p[5] >> 5); };
    const auto mp3Length = [](const uint8_t* p) {
        const std::optional<Mp3FrameHeader> header = Mp3FrameHeader::at(p);
        return header ? header->length : 0;
    };
    const struct {
        const char* name;
        std::string coder;
        int frameSamples;
        std::function<size_t(const uint8_t*)> frameLength;
    } kStreams[] = {
        {"music.aac", "-c:a aac -b:a 128k", 1024, adtsLength},
        {"music.mp3", "-c:a libmp3lame -q:a 2 -write_xing 0 -id3v2_version 0", 1152, mp3Length},
    };
    const OutputSettings pcm{OutputFormat::Wav, PcmOptions{}};
    for (const auto& stream : kStreams) {
        SCOPED_TRACE(stream.name);
        const fs::path coded = home_.path() / stream.name;
        ASSERT_TRUE(test::runQuietly("ffmpeg -i '" + wav.string() + "' " + stream.coder + " '" + coded.string() + "'"));
        const std::string bytes = contentsOf(coded);
        std::vector<size_t> frames; // where each frame starts
        for (size_t at = 0, length = 1; at + 7 <= bytes.size() && uint8_t(bytes[at]) == 0xff && length > 0; at += length) {
            frames.push_back(at);
            length = stream.frameLength(reinterpret_cast<const uint8_t*>(bytes.data() + at));
        }
        ASSERT_TRUE(Transcoder(nullptr, nullptr).run(coded, home_.path() / "intact.wav", pcm).isOk());
        const test::DecodedAudio intact = test::decodeAudio(home_.path() / "intact.wav");
        ASSERT_NEAR(onset(intact), kMusicAgain, 0.05);

        // Frames of silence lie on both sides, 4 s in, and 9 s in: past the length FFmpeg estimates
        // from the bit rate of the music at the start (5.5 s). From inside one frame to inside the 20th.
        for (const int second : {4, 9}) {
            SCOPED_TRACE(std::to_string(second) + " s in");
            const size_t k = size_t(second * kRate / stream.frameSamples);
            ASSERT_GT(frames.size(), k + 20);
            std::string damaged = bytes;
            for (size_t i = frames[k] + 9; i < frames[k + 19] + 6; ++i)
                damaged[i] = char(random());
            const fs::path copy = home_.path() / ("damaged " + std::string(stream.name));
            writeText(copy, damaged);
            Transcoder transcoder(nullptr, nullptr);
            ASSERT_TRUE(transcoder.run(copy, home_.path() / "damaged.wav", pcm).isOk());
            EXPECT_NE(transcoder.damage(), "");
            const test::DecodedAudio result = test::decodeAudio(home_.path() / "damaged.wav");
            EXPECT_EQ(result.samples.size(), intact.samples.size());
            EXPECT_NEAR(onset(result), onset(intact), 0.001);
        }
    }
}

// Random bytes anywhere in the audio of a FLAC, a raw MP3 without checksums or an M4A of real music
// leave silence where they lie, never a burst of noise: no stretch of a result is louder than the
// intact source around it (a lossy decoder starting afresh after the silence makes its first frame
// of half an overlap, a little off the intact one). AAC's noise substitution draws on a generator
// that the lost packets leave elsewhere in its sequence: the noisy bands of everything after the
// damage differ from the intact ones, their peaks by up to a tenth.
TEST_F(DamagedSourcesTest, DamagedFramesBecomeSilenceNeverNoise)
{
    const test::DecodedAudio music = test::realMusic(75 * 40, 75 * 60);
    ASSERT_FALSE(music.samples.empty());
    const fs::path wav = home_.path() / "music.wav";
    test::writeWav(wav, music.samples, music.sampleRate, music.channels);
    const OutputSettings flac{OutputFormat::Flac, FlacOptions{}};
    ASSERT_TRUE(Transcoder(nullptr, nullptr).run(wav, home_.path() / "music.flac", flac).isOk());
    const OutputSettings m4a{OutputFormat::M4a, M4aOptions{.bitRate = 128}};
    ASSERT_TRUE(Transcoder(nullptr, nullptr).run(wav, home_.path() / "music.m4a", m4a).isOk());
    ASSERT_TRUE(test::runQuietly("lame -t -b 128 '" + wav.string() + "' '" + (home_.path() / "music.mp3").string() + "'"))
        << "the lame package";

    struct Kind {
        const char* name;
        double margin; // of the intact peak
    };
    for (const auto& [name, margin] : {Kind{"music.flac", 0}, Kind{"music.mp3", 0}, Kind{"music.m4a", 0.15}}) {
        const std::string whole = contentsOf(home_.path() / name);
        const size_t audio = std::string_view(name).ends_with(".m4a") ? whole.find("mdat") : 0;
        ASSERT_NE(audio, std::string::npos);
        const OutputSettings wav{OutputFormat::Wav, PcmOptions{}};
        ASSERT_TRUE(Transcoder(nullptr, nullptr).run(home_.path() / name, home_.path() / "intact.wav", wav).isOk());
        const test::DecodedAudio intact = test::decodeAudio(home_.path() / "intact.wav");
        const size_t stretch = size_t(intact.sampleRate / 100 * intact.channels);
        const size_t around = 5 * stretch;
        const std::string damagedName = "damaged" + fs::path(name).extension().string();
        constexpr int kCopies = 12;
        for (int copy = 0; copy < kCopies; ++copy) {
            SCOPED_TRACE(std::string(name) + ", copy " + std::to_string(copy));
            std::string bytes = whole;
            std::mt19937 random(unsigned(100 + copy));
            const size_t at = audio + (bytes.size() - audio) * size_t(copy + 1) / (kCopies + 2);
            for (size_t i = at; i < at + 4000; ++i)
                bytes[i] = char(random());
            writeText(home_.path() / damagedName, bytes);
            Transcoder transcoder(nullptr, nullptr);
            ASSERT_TRUE(transcoder.run(home_.path() / damagedName, home_.path() / "damaged.wav", wav).isOk());
            EXPECT_NE(transcoder.damage(), "");
            const test::DecodedAudio result = test::decodeAudio(home_.path() / "damaged.wav");
            ASSERT_EQ(result.samples.size(), intact.samples.size());
            for (size_t start = 0; start < result.samples.size(); start += stretch) {
                const size_t end = std::min(start + stretch, result.samples.size());
                double heard = 0, peak = 0;
                for (size_t i = start; i < end; ++i)
                    heard = std::max(heard, std::fabs(result.samples[i]));
                for (size_t i = start - std::min(start, around); i < std::min(end + around, intact.samples.size()); ++i)
                    peak = std::max(peak, std::fabs(intact.samples[i]));
                EXPECT_LE(heard, peak * (1 + margin) + 1e-4) << "at " << double(start / size_t(intact.channels)) / intact.sampleRate << " s";
            }
        }
    }
}

// AAC has no checksum: a damaged packet that decodes all the same can come out thousands of times
// louder than full scale. Such a packet is lost like one that fails to decode. Copies of real music
// with random bytes in their audio (2 of these 12 decode far over full scale in FFmpeg) come out
// no louder than twice the intact music's peak: what damage leaves at the level of music, nothing
// tells from music.
TEST_F(DamagedSourcesTest, AacPacketsDecodingFarOverFullScaleAreDamage)
{
    const fs::path m4a = home_.path() / "music.m4a";
    ASSERT_TRUE(test::runQuietly("ffmpeg -ss 40 -t 20 -i /usr/share/games/singularity/music/Awakening.ogg -c:a aac -b:a 128k '"
                                 + m4a.string() + "'"))
        << "the album of singularity-music is missing (scripts/setup installs it)";
    const auto loudest = [](const test::DecodedAudio& audio) {
        double peak = 0;
        for (const double s : audio.samples)
            peak = std::max(peak, std::fabs(s));
        return peak;
    };
    const double musicPeak = loudest(test::decodeAudio(m4a));
    const std::string whole = contentsOf(m4a);
    const size_t audio = whole.find("mdat");
    ASSERT_NE(audio, std::string::npos);
    constexpr int kCopies = 12;
    for (int copy = 0; copy < kCopies; ++copy) {
        SCOPED_TRACE(copy);
        std::string bytes = whole;
        std::mt19937 random(unsigned(200 + copy));
        const size_t at = audio + (bytes.size() - audio) * size_t(copy + 1) / (kCopies + 2);
        for (size_t i = at; i < std::min(bytes.size(), at + 4000); ++i)
            bytes[i] = char(random());
        writeText(home_.path() / "damaged.m4a", bytes);
        Transcoder transcoder(nullptr, nullptr);
        const OutputSettings floatWav{OutputFormat::Wav, PcmOptions{.codec = 17}}; // nothing clipped on the way
        ASSERT_TRUE(transcoder.run(home_.path() / "damaged.m4a", home_.path() / "damaged.wav", floatWav).isOk());
        EXPECT_NE(transcoder.damage(), "");
        EXPECT_LE(loudest(test::decodeAudio(home_.path() / "damaged.wav")), 2 * musicPeak);
    }
}

} // namespace
} // namespace sonvale::engine
