#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace sonvale::test {

// What a test learns about an audio file by decoding it completely with FFmpeg's libraries.
struct AudioProbe {
    std::string container;  // FFmpeg's demuxer name
    std::string codec;      // FFmpeg's codec name
    std::string profile;    // FFmpeg's name of the codec profile ("LC" for AAC-LC); empty when none
    int sampleRate = 0;
    int channels = 0;
    uint64_t channelMask = 0; // the speakers (AV_CH_*) FFmpeg reads from the file; 0 when unnamed
    int bitsPerSample = 0;  // 0 for codecs without a fixed depth
    double durationSeconds = 0; // from the decoded samples
    int64_t bitRate = 0;    // bits per second over the audio packets
    bool variableBitRate = false;
    double frequency = 0;   // of the tone in the first channel, from its zero crossings
    double peak = 0;        // largest absolute sample of the first channel
    int64_t packetCount = 0;

    // Decodes `path`; on failure `error` says why and the other fields are unset.
    static AudioProbe of(const std::filesystem::path& path);
    std::string error;
};

// The tags FFmpeg reads from a file, the container's and the audio stream's, by lower-case key
// ("title", "track", "replaygain_track_gain"); empty when the file cannot be opened.
std::map<std::string, std::string> ffmpegTags(const std::filesystem::path& path);

} // namespace sonvale::test
