// Complete files as other programs write them, each with something the damage checks must not take
// for damage: a coder's delay and padding, a long pre-skip, priming packets before the start, half a
// sample at the end of the sound data, tags after the audio, a damaged picture before it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/OggPage.h"
#include "engine/Transcoder.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"

namespace sonvale::engine {
namespace {

constexpr const char* kMusic = "/usr/share/games/singularity/music/By-Product.ogg";

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// An ID3v1 tag: what taggers append after the audio of any format.
std::string id3v1Tag()
{
    std::string tag = "TAG";
    for (const char* field : {"Title", "Artist", "Album"})
        tag += std::string(field) + std::string(30 - std::strlen(field), '\0');
    return tag + "2024" + std::string(30, '\0') + '\x0c';
}

uint32_t bigEndian32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
           | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

void putBigEndian32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

// The AIFF with one byte more of sound data than whole samples: half a sample at the end, and the
// pad byte that keeps the chunk even.
std::string withHalfASample(std::string aiff)
{
    const size_t ssnd = aiff.find("SSND");
    const uint32_t size = bigEndian32(aiff, ssnd + 4);
    if (ssnd + 8 + size != aiff.size())
        return {};
    putBigEndian32(aiff, ssnd + 4, size + 1);
    aiff += std::string("\x12\0", 2);
    putBigEndian32(aiff, 4, uint32_t(aiff.size() - 8));
    return aiff;
}

// The FLAC file with a picture block after its stream information whose block is short: the
// picture's data claims `claimed` bytes more than the block holds, and the block's length leaves
// out the last `unstated` bytes of the picture.
std::string withShortPicture(const std::string& flac, uint32_t claimed, uint32_t unstated)
{
    constexpr size_t kStreamInfoEnd = 4 + 4 + 34;
    if (flac.compare(0, 4, "fLaC") != 0 || flac.size() < kStreamInfoEnd)
        return {};
    // Past the other metadata blocks to the first frame.
    size_t audio = 4;
    for (bool last = false; !last && audio + 4 <= flac.size();) {
        last = flac[audio] & 0x80;
        audio += 4 + (bigEndian32(flac, audio) & 0xffffff);
    }
    const std::string mime = "image/png", data = "\x89PNG" + std::string(60, '\0');
    std::string picture(4 * 2, '\0');
    putBigEndian32(picture, 0, 3); // the front cover
    putBigEndian32(picture, 4, uint32_t(mime.size()));
    picture += mime + std::string(4 * 6, '\0');
    putBigEndian32(picture, picture.size() - 4, uint32_t(data.size()) + claimed);
    picture += data;
    std::string block(4, '\0');
    putBigEndian32(block, 0, uint32_t(picture.size() - unstated));
    block[0] = char(0x80 | 6); // the last metadata block, a picture
    std::string streamInfo = flac.substr(0, kStreamInfoEnd);
    streamInfo[4] = char(streamInfo[4] & 0x7f);
    return streamInfo + block + picture + flac.substr(audio);
}

// The Opus file with its pre-skip set to the largest the header holds.
std::string withLongestPreSkip(std::string opus)
{
    const size_t head = opus.find("OpusHead");
    const size_t page = opus.rfind("OggS", head);
    if (head == std::string::npos || page == std::string::npos)
        return {};
    opus[head + 10] = '\xff';
    opus[head + 11] = '\xff';
    const auto* bytes = reinterpret_cast<const uint8_t*>(opus.data() + page);
    const uint32_t sum = OggPage::checksum(bytes, OggPage::length(bytes, opus.size() - page));
    for (int i = 0; i < 4; ++i)
        opus[page + 22 + size_t(i)] = char(sum >> (8 * i));
    return opus;
}

constexpr double kSeconds = 4;

struct Made {
    const char* name;    // the file's name, its kind shown by its extension
    std::string command; // writes it from the sources, given its path; empty for those made here
    // The ffmpeg command line plays the coder's padding after the length the MP4 edit list states.
    bool referenceRunsOn = false;
};

using IntactSourcesTest = ConverterFixture;

// Each file converts to exactly what the ffmpeg command line decodes of it: not a sample late or
// short, not one called damaged, all of them counted as converted.
TEST_F(IntactSourcesTest, ConvertWholeAndInTimeWithoutAnyNote)
{
    ASSERT_TRUE(fs::exists(kMusic));
    ASSERT_TRUE(test::runQuietly("lame --version")) << "the lame package";
    ASSERT_TRUE(test::gstreamerAvailable());
    const fs::path made = home_.path() / "made";
    fs::create_directories(made);
    const auto source = [&](int rate) { return quoted(made / ("music-" + std::to_string(rate) + ".wav")); };
    const std::string length = " -t " + std::to_string(int(kSeconds)) + " ";
    for (const int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        ASSERT_TRUE(test::runQuietly("ffmpeg -ss 40" + length + "-i " + quoted(kMusic) + " -ar " + std::to_string(rate)
                                     + " " + source(rate)));
    // Hot masters, clipped 18 dB over full scale: their AAC decodes up to 8 dB over it, and is intact.
    const auto hot = [&](int rate) { return quoted(made / ("hot-" + std::to_string(rate) + ".wav")); };
    for (const int rate : {8000, 22050, 44100, 48000})
        ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(rate) + " -af volume=18dB -c:a pcm_s16le " + hot(rate)));
    const auto gst = [&](int rate, const std::string& elements) {
        return "gst-launch-1.0 -q filesrc location=" + source(rate) + " ! wavparse ! audioconvert ! " + elements
               + " ! filesink location=";
    };
    const std::string fromVorbis = "-i " + quoted(kMusic) + " -c:a aac ";
    const std::vector<Made> cases{
        {"ffmpeg from vorbis.m4a", "ffmpeg" + length + fromVorbis, true},
        {"ffmpeg from vorbis cut.m4a", "ffmpeg -ss 12.3" + length + fromVorbis, true},
        {"ffmpeg hot 8 kHz.m4a", "ffmpeg -i " + hot(8000) + " -c:a aac -b:a 64k ", true},
        {"ffmpeg hot 22 kHz.m4a", "ffmpeg -i " + hot(22050) + " -c:a aac -b:a 64k ", true},
        {"ffmpeg hot 44 kHz.m4a", "ffmpeg -i " + hot(44100) + " -c:a aac -b:a 64k ", true},
        {"ffmpeg hot vbr 48 kHz.m4a", "ffmpeg -i " + hot(48000) + " -c:a aac -q:a 2 ", true},
        {"ffmpeg mono 96 kHz.m4a", "ffmpeg -i " + source(48000) + " -ac 1 -ar 96000 -c:a aac "},
        {"ffmpeg 8 kHz.mp3", "ffmpeg -i " + source(8000) + " -c:a libmp3lame "},
        {"ffmpeg opus.opus", "ffmpeg -i " + source(48000) + " -c:a libopus "},
        {"lame cbr 8 kHz.mp3", "lame -b 24 " + source(8000) + " "},
        {"lame vbr 8 kHz.mp3", "lame -V 5 " + source(8000) + " "},
        {"lame cbr 11 kHz.mp3", "lame -b 32 " + source(11025) + " "},
        {"lame vbr 12 kHz.mp3", "lame -V 4 " + source(12000) + " "},
        {"lame cbr 16 kHz.mp3", "lame -b 64 " + source(16000) + " "},
        {"lame vbr 22 kHz.mp3", "lame -V 2 " + source(22050) + " "},
        {"lame cbr 24 kHz.mp3", "lame -b 64 " + source(24000) + " "},
        {"lame vbr 32 kHz.mp3", "lame -V 2 " + source(32000) + " "},
        {"lame cbr 44 kHz.mp3", "lame -b 128 " + source(44100) + " "},
        {"lame vbr 48 kHz.mp3", "lame -V 2 " + source(48000) + " "},
        {"lame crc 44 kHz.mp3", "lame -p -b 128 " + source(44100) + " "},
        {"gstreamer 8 kHz.mp3", gst(8000, "lamemp3enc ! xingmux")},
        {"gstreamer 44 kHz.mp3", gst(44100, "lamemp3enc target=bitrate cbr=true bitrate=128 ! xingmux")},
        {"gstreamer vorbis.ogg", gst(44100, "vorbisenc ! oggmux")},
        {"gstreamer opus.opus", gst(48000, "opusenc ! oggmux")},
        {"gstreamer flac.flac", gst(44100, "flacenc")},
        {"gstreamer wavpack.wv", gst(44100, "wavpackenc")},
        {"long pre-skip.opus", ""},
        {"half a sample.aiff", ""},
        {"tags after.wv", ""},
        {"id3v1 after.flac", ""},
        {"padding after.flac", ""},
        {"picture short of its data.flac", ""},
        {"picture longer than its block.flac", ""},
        {"cover art.mp3", "ffmpeg -i " + source(44100) + " -i " + quoted(made / "cover.png")
                              + " -map 0 -map 1 -c:a libmp3lame -c:v copy -id3v2_version 3 "},
        {"sonvale 8 kHz.mp3", ""},
        {"sonvale crc.mp3", ""},
        {"sonvale hot.m4a", "", true},
    };
    // A large picture in the tag before the first frame.
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i 'nullsrc=s=400x300,geq=random(1)*255:128:128' -frames:v 1 "
                                 + quoted(made / "cover.png")));
    for (const Made& file : cases) {
        if (!file.command.empty()) {
            ASSERT_TRUE(test::runQuietly(file.command + quoted(source_ / file.name))) << file.command;
        }
    }

    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(48000) + " -c:a libopus " + quoted(made / "plain.opus")));
    writeText(source_ / "long pre-skip.opus", withLongestPreSkip(contentsOf(made / "plain.opus")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(44100) + " " + quoted(made / "plain.aiff")));
    writeText(source_ / "half a sample.aiff", withHalfASample(contentsOf(made / "plain.aiff")));
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(44100) + " -metadata title=Title -metadata artist=Artist -f wv "
                    + quoted(made / "apev2.wv")));
    writeText(source_ / "tags after.wv", contentsOf(made / "apev2.wv") + id3v1Tag());
    ASSERT_TRUE(test::runQuietly("ffmpeg -i " + source(44100) + " " + quoted(made / "plain.flac")));
    writeText(source_ / "id3v1 after.flac", contentsOf(made / "plain.flac") + id3v1Tag());
    writeText(source_ / "padding after.flac", contentsOf(made / "plain.flac") + std::string(4096, '\0'));
    writeText(source_ / "picture short of its data.flac", withShortPicture(contentsOf(made / "plain.flac"), 10000, 0));
    writeText(source_ / "picture longer than its block.flac", withShortPicture(contentsOf(made / "plain.flac"), 0, 40));
    ASSERT_TRUE(Transcoder(nullptr, nullptr)
                    .run(made / "music-8000.wav", source_ / "sonvale 8 kHz.mp3",
                         {OutputFormat::Mp3, Mp3Options{.vbrQuality = 4}})
                    .isOk());
    ASSERT_TRUE(Transcoder(nullptr, nullptr)
                    .run(made / "music-44100.wav", source_ / "sonvale crc.mp3",
                         {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 192, .useCrc = true}})
                    .isOk());
    ASSERT_TRUE(Transcoder(nullptr, nullptr)
                    .run(made / "hot-44100.wav", source_ / "sonvale hot.m4a", {OutputFormat::M4a, M4aOptions{.bitRate = 96}})
                    .isOk());
    settings_.output = {OutputFormat::Wav, PcmOptions{.codec = 17}};

    convert({source_.string()});

    EXPECT_EQ(TQKitConversionListSucceededCount(list_), cases.size());
    for (const Made& file : cases) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(completionOf(file.name), "Converted");
        const fs::path reference = made / (std::string(file.name) + ".wav");
        ASSERT_TRUE(
            test::runQuietly("ffmpeg -i " + quoted(source_ / file.name) + " -c:a pcm_f32le " + quoted(reference)));
        const test::DecodedAudio expected = test::decodeAudio(reference);
        const fs::path converted = destination_ / fs::path(file.name).replace_extension(".wav");
        const test::DecodedAudio result = test::decodeAudio(converted);
        EXPECT_GT(expected.samples.size(), 0u);
        EXPECT_EQ(result.sampleRate, expected.sampleRate);
        if (file.referenceRunsOn) {
            EXPECT_EQ(result.samples.size(), size_t(kSeconds * result.sampleRate * result.channels));
            EXPECT_GT(expected.samples.size(), result.samples.size());
        } else {
            EXPECT_EQ(result.samples.size(), expected.samples.size());
        }
        if (result.samples.size() > expected.samples.size())
            continue;
        double largest = 0;
        for (size_t i = 0; i < result.samples.size(); ++i)
            largest = std::max(largest, std::fabs(result.samples[i] - expected.samples[i]));
        EXPECT_LT(largest, 1e-4);
    }
}

} // namespace
} // namespace sonvale::engine
