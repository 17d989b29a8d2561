/*
 * Turns a track's CD-frame positions into a sample range within its image file, and lists a
 * sheet's image files without repeats.
 */
#include "engine/lists/CueSheet.h"

#include <algorithm>

namespace sonvale::lists {

int64_t CueTrack::framesToSamples(int64_t frames, int sampleRate)
{
    // Multiplying before dividing means each position is rounded down once. At 32000 Hz, frame 1
    // becomes 32000 / 75 = 426 rather than 0.
    return frames * sampleRate / kFramesPerSecond;
}

Status CueTrack::sampleRange(int sampleRate, int64_t imageSamples, int64_t& start,
                             int64_t& length) const
{
    if (sampleRate <= 0)
        return Status::failure("The sample rate of the image is unknown");
    const int64_t first = framesToSamples(startFrame, sampleRate);
    // A track without an end frame runs to the last sample of its image.
    const int64_t end = endFrame ? framesToSamples(*endFrame, sampleRate) : imageSamples;
    if (first >= imageSamples || end > imageSamples)
        return Status::failure("Track " + std::to_string(number) +
                               " of the CUE sheet lies beyond the end of \"" +
                               imageFile.filename().string() + "\"");
    start = first;
    length = end - first;
    return Status::success();
}

std::vector<std::filesystem::path> CueSheet::imageFiles() const
{
    std::vector<std::filesystem::path> files;
    for (const CueTrack& track : tracks) {
        // The linear search keeps each file where the sheet first names it.
        if (std::find(files.begin(), files.end(), track.imageFile) == files.end())
            files.push_back(track.imageFile);
    }
    return files;
}

} // namespace sonvale::lists
