// A gapless album in AAC: its tracks decoded and played one after the other must sound as the
// album does, with no glitch where one track ends and the next begins. Measured as the coding
// error around each join against the error in the middle of the tracks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "tests/platform/engine/AudioTestFiles.h"
#include "tests/platform/engine/ConverterFixture.h"

namespace sonvale::engine {
namespace {

constexpr int kRate = 44100;
// Four tracks that start between AAC frames: at 0, 2 s + 17 CD frames, 4 s + 40 and 6 s + 3.
constexpr int64_t kTrackStarts[] = {0, 2 * kRate + 17 * 588, 4 * kRate + 40 * 588, 6 * kRate + 3 * 588};
constexpr int64_t kAlbumFrames = 8 * kRate;
constexpr int64_t kJoinWindow = 1024; // frames on each side of a join: an AAC frame

// Music that keeps going across the joins: a chord whose voices swell and fade at their own pace.
std::vector<double> album()
{
    std::vector<double> samples;
    for (int64_t frame = 0; frame < kAlbumFrames; ++frame) {
        const double t = double(frame) / kRate;
        double left = 0, right = 0;
        int voice = 0;
        for (const double hz : {196.0, 293.7, 392.0, 587.3, 1174.7, 2349.3}) {
            const double swell = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (0.3 + 0.17 * voice) * t);
            const double value = 0.06 * swell * std::sin(2 * std::numbers::pi * hz * t);
            left += value;
            right += voice++ % 2 ? value : 0.5 * value;
        }
        samples.push_back(left);
        samples.push_back(right);
    }
    return samples;
}

struct ErrorSum {
    double error = 0, music = 0;

    // Adds the frames [from, to) of `decoded` against `original`.
    ErrorSum& add(const std::vector<double>& original, const std::vector<double>& decoded, int64_t from, int64_t to)
    {
        for (int64_t i = from * 2; i < to * 2; ++i) {
            const double e = decoded[size_t(i)] - original[size_t(i)];
            error += e * e;
            music += original[size_t(i)] * original[size_t(i)];
        }
        return *this;
    }
    // The coding error in dB under the music.
    double db() const { return 10 * std::log10(error / music); }
};

std::string cueSheet()
{
    std::string sheet = "TITLE \"Joins\"\nFILE \"album.wav\" WAVE\n";
    for (int track = 0; track < 4; ++track) {
        const int64_t cdFrames = kTrackStarts[track] / 588;
        char entry[96];
        std::snprintf(entry, sizeof entry, "  TRACK %02d AUDIO\n    TITLE \"T%d\"\n    INDEX 01 %02lld:%02lld:%02lld\n",
                      track + 1, track + 1, (long long)(cdFrames / 75 / 60), (long long)(cdFrames / 75 % 60),
                      (long long)(cdFrames % 75));
        sheet += entry;
    }
    return sheet;
}

class AacJoinsTest : public ConverterFixture {
protected:
    void SetUp() override
    {
        ConverterFixture::SetUp();
        // Variable bit rate: the coder's quality is steady, so the music away from the joins is a
        // fair measure of what the joins should reach.
        settings_.output = {OutputFormat::M4a, M4aOptions{.codec = 37, .quality = 3, .bitRateMode = 4}};
        settings_.cueSheets = true;
        settings_.stripTags = true;
    }

    // The results decoded and joined again, in the order of their names.
    std::vector<double> joinedResults() const
    {
        std::vector<double> joined;
        for (const std::string& name : filesUnder(destination_)) {
            const test::DecodedAudio part = test::decodeAudio(destination_ / name);
            joined.insert(joined.end(), part.samples.begin(), part.samples.end());
        }
        return joined;
    }

    // Prints the table of errors and checks that the coding error over the frames around each join
    // stays within 3 dB of the error in the music around it, away from the join.
    void expectSeamlessJoins(const char* what, const std::vector<double>& original, const std::vector<double>& joined)
    {
        ASSERT_EQ(joined.size(), original.size()) << what << ": the tracks join to the album's length";
        for (int track = 1; track < 4; ++track) {
            const int64_t join = kTrackStarts[track];
            const double steady = ErrorSum()
                                      .add(original, joined, join - kRate / 2, join - 4 * kJoinWindow)
                                      .add(original, joined, join + 4 * kJoinWindow, join + kRate / 2)
                                      .db();
            const double before = ErrorSum().add(original, joined, join - kJoinWindow, join).db();
            const double after = ErrorSum().add(original, joined, join, join + kJoinWindow).db();
            const double around = ErrorSum().add(original, joined, join - kJoinWindow, join + kJoinWindow).db();
            std::printf("%s, join %d: steady %.1f dB, last frames %.1f dB, first frames %.1f dB, join %.1f dB\n",
                        what, track, steady, before, after, around);
            EXPECT_LE(around, steady + 3.0) << what << ", join " << track;
        }
    }
};

TEST_F(AacJoinsTest, TheTracksOfACueImageJoinWithoutAGlitch)
{
    const std::vector<double> samples = album();
    const fs::path folder = source_ / "image";
    test::writeWav(folder / "album.wav", samples, kRate, 2, 24);
    writeText(folder / "album.cue", cueSheet());
    convert({folder.string()});
    expectSeamlessJoins("CUE image", samples, joinedResults());
}

TEST_F(AacJoinsTest, SeparateFilesOfAGaplessAlbumJoinWithoutAGlitch)
{
    const std::vector<double> samples = album();
    const fs::path folder = source_ / "files";
    for (int track = 0; track < 4; ++track) {
        const int64_t end = track < 3 ? kTrackStarts[track + 1] : kAlbumFrames;
        const std::vector<double> part(samples.begin() + kTrackStarts[track] * 2, samples.begin() + end * 2);
        test::writeWav(folder / ("0" + std::to_string(track + 1) + ".wav"), part, kRate, 2, 24);
    }
    convert({folder.string()});
    expectSeamlessJoins("separate files", samples, joinedResults());
}

} // namespace
} // namespace sonvale::engine
