/*
 * Shares one encode among the tracks of an image. The first track to call await runs the encode
 * through the runner, and the others wait on the condition variable while reporting its progress
 * as their own. State moves from NotStarted to Encoding to Done under the mutex. The slice is kept
 * only for a successful, undamaged encode. The work folder goes when the encode fails, when
 * tracksLeft_ reaches zero, or on destruction.
 */
#include "engine/SharedImageEncode.h"

#include <chrono>

#include "engine/WorkFolders.h"

namespace sonvale::engine {
namespace {

// How often a waiting track looks at the stop flag and shows how far the encode has got.
constexpr auto kWaitStep = std::chrono::milliseconds(100);

} // namespace

SharedImageEncode::SharedImageEncode(ItemJob job, int tracks) : job_(std::move(job)), tracksLeft_(tracks) {}

SharedImageEncode::~SharedImageEncode()
{
    removeFolder();
}

bool SharedImageEncode::startsTrackNow()
{
    std::lock_guard lock(mutex_);
    // Only the first call, or a call after the encode is Done, answers true; every call marks a
    // track as taken.
    const bool now = !trackStarted_ || state_ == State::Done;
    trackStarted_ = true;
    return now;
}

bool SharedImageEncode::untouched()
{
    std::lock_guard lock(mutex_);
    return !trackStarted_;
}

Status SharedImageEncode::await(ItemRunner& runner, const std::atomic<bool>& stop,
                                const ItemRunner::Progress& progress, std::optional<SharedEncodeSlice>& slice)
{
    std::unique_lock lock(mutex_);
    if (state_ == State::NotStarted) {
        state_ = State::Encoding;
        // The encode runs unlocked, so waiting tracks still wake each step to report progress or
        // notice stop.
        lock.unlock();
        encode(runner, stop, progress);
        lock.lock();
        state_ = State::Done;
        done_.notify_all();
    }
    while (state_ != State::Done) {
        // A waiting track gives up on stop without waiting for the encode to end.
        if (stop)
            return Status::failure("stopped");
        done_.wait_for(lock, kWaitStep);
        // Unlocked: the report reaches the batch, whose lock is held while this is asked about.
        lock.unlock();
        if (progress)
            progress(ItemStage::Converting, fraction_);
        lock.lock();
    }
    // A stopped encode also ends Done, without a slice, so stop is checked again here.
    if (stop)
        return Status::failure("stopped");
    slice = slice_;
    return Status::success();
}

void SharedImageEncode::encode(ItemRunner& runner, const std::atomic<bool>& stop, const ItemRunner::Progress& progress)
{
    if (!WorkFolders::create(folder_))
        return;
    job_.outputPath = (folder_ / "image.m4a").string();
    const ItemOutcome outcome = runner.run(job_, stop, [&](ItemStage pass, double fraction) {
        if (pass == ItemStage::Converting)
            fraction_ = fraction;
        if (progress)
            progress(pass, fraction);
    });
    // Damage reported alongside a successful status still drops the slice, so no track is cut from
    // a partial encode.
    if (outcome.status && outcome.damage.empty())
        slice_ = SharedEncodeSlice{job_.outputPath, job_.span ? job_.span->startFrame : 0, job_.trackStartFrames};
    else
        removeFolder();
}

void SharedImageEncode::trackDone()
{
    std::lock_guard lock(mutex_);
    // With 3 tracks, the third call removes the folder while the earlier two leave it in place.
    if (--tracksLeft_ == 0)
        removeFolder();
}

void SharedImageEncode::removeFolder()
{
    if (folder_.empty())
        return;
    WorkFolders::remove(folder_);
    folder_.clear();
}

} // namespace sonvale::engine
