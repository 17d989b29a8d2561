#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "engine/ItemJob.h"
#include "engine/ItemRunner.h"

namespace sonvale::engine {

// One encode of the stretch of a disc image that a batch's tracks of it cover, for AAC at an average
// bit rate: that coder's rate control remembers many seconds of music, so tracks coded each on its
// own are coded otherwise than the album in one piece at every join, however much of the image
// they hear first. Cut from one encode, the tracks are the album's own frames.
// The first track that needs the encode runs it, as a job of the batch's runner; the others wait.
// Its file (the stretch as coded: an hour at 256 kbit/s is about 115 MB) lives in a work folder of
// its own until its last track is through with it or this goes. Thread-safe.
class SharedImageEncode final {
public:
    // `job` encodes the stretch (its output path is set here); `tracks` will ask for it.
    SharedImageEncode(ItemJob job, int tracks);
    ~SharedImageEncode();
    SharedImageEncode(const SharedImageEncode&) = delete;
    SharedImageEncode& operator=(const SharedImageEncode&) = delete;

    // Whether a track taken now would go on at once rather than wait for another track's encode;
    // the first track asked is the one that will encode.
    bool startsTrackNow();
    // Whether no track has been taken yet: the image may still be converted track by track.
    bool untouched();
    // Runs the encode or waits for it, showing it as the track's conversion. Gives the slice a
    // track is cut from; none where the encode could not be made whole (a damaged or cut image: each
    // track is then converted on its own and says for itself what became of it).
    Status await(ItemRunner& runner, const std::atomic<bool>& stop, const ItemRunner::Progress& progress,
                 std::optional<SharedEncodeSlice>& slice);
    // A track is through with the encode: after the last, its file goes.
    void trackDone();

private:
    enum class State { NotStarted, Encoding, Done };

    void encode(ItemRunner& runner, const std::atomic<bool>& stop, const ItemRunner::Progress& progress);
    void removeFolder();

    std::mutex mutex_;
    std::condition_variable done_;
    State state_ = State::NotStarted;
    bool trackStarted_ = false;
    ItemJob job_;
    int tracksLeft_;
    std::filesystem::path folder_;
    std::optional<SharedEncodeSlice> slice_;
    std::atomic<double> fraction_{0};
};

} // namespace sonvale::engine
