/*
 * Writes a pass's interleaved samples as floats to an unnamed temporary file and reads them back
 * in fixed blocks. open makes the file and sets a byte allowance. add converts, checks and appends
 * each block, and drops the file for good at the first block that does not fit, would lose
 * precision or fails to write. read fetches blocks by offset from readFrames_, so rewind only
 * resets that counter. After a drop, whole() is false and add does nothing until open runs again.
 */
#include "engine/SpilledAudio.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sonvale::engine {

namespace {

// Frames a read hands back: the size of a decoder's larger blocks.
constexpr std::int64_t kReadFrames = 4096;

} // namespace

SpilledAudio::~SpilledAudio()
{
    drop();
}

bool SpilledAudio::open(const std::filesystem::path& folder, std::int64_t largestBytes)
{
    drop();
    // O_TMPFILE gives the file no name, so it disappears when fd_ is closed. Where the folder's
    // filesystem lacks O_TMPFILE, this fails and open returns false.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    frames_ = 0;
    readFrames_ = 0;
    roomBytes_ = largestBytes;
    // Uses the space free to unprivileged users. For example, 10 GB free caps the room at 5 GB, so
    // the 2 GB default stands.
    if (struct statvfs disk {}; fd_ >= 0 && ::fstatvfs(fd_, &disk) == 0)
        roomBytes_ = std::min<std::int64_t>(roomBytes_, std::int64_t(disk.f_bavail) * std::int64_t(disk.f_frsize) / 2);
    return fd_ >= 0;
}

void SpilledAudio::drop()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void SpilledAudio::add(const std::vector<double>& samples)
{
    if (fd_ < 0 || samples.empty())
        return;
    const auto size = static_cast<std::int64_t>(samples.size() * sizeof(float));
    // Room is counted in float bytes: a stereo block of 4096 frames costs 32,768 bytes.
    if (size > roomBytes_) {
        drop();
        return;
    }
    roomBytes_ -= size;
    buffer_.resize(samples.size());
    for (std::size_t index = 0; index < samples.size(); ++index) {
        buffer_[index] = static_cast<float>(samples[index]);
        // The value must survive the trip through float unchanged. One differing sample drops
        // everything, because a file with a gap could not be read back as the pass.
        if (static_cast<double>(buffer_[index]) != samples[index]) {
            drop();
            return;
        }
    }
    const char* bytes = reinterpret_cast<const char*>(buffer_.data());
    std::size_t left = buffer_.size() * sizeof(float);
    while (left > 0) {
        const ssize_t written = ::write(fd_, bytes, left);
        // Loops over short writes and retries after signals.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            drop();
            return;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    // Counts frames, not samples: 8192 stereo samples add 4096 frames.
    frames_ += static_cast<std::int64_t>(samples.size()) / channels_;
}

Status SpilledAudio::read(std::vector<double>& samples, bool& end)
{
    samples.clear();
    end = readFrames_ >= frames_;
    if (end)
        return Status::success();
    // Reads at most kReadFrames frames, at an offset derived from readFrames_, so reading never
    // depends on the file position that add moves.
    const std::int64_t frames = std::min(kReadFrames, frames_ - readFrames_);
    buffer_.resize(static_cast<std::size_t>(frames * channels_));
    char* bytes = reinterpret_cast<char*>(buffer_.data());
    std::size_t left = buffer_.size() * sizeof(float);
    off_t offset = static_cast<off_t>(readFrames_ * channels_ * static_cast<std::int64_t>(sizeof(float)));
    while (left > 0) {
        const ssize_t got = ::pread(fd_, bytes, left, offset);
        if (got < 0 && errno == EINTR)
            continue;
        // A return of 0 means the file holds fewer bytes than frames_ accounts for.
        if (got <= 0)
            return Status::failure("cannot read back the decoded audio (" + std::string(got < 0 ? std::strerror(errno) : "the file ends early") + ")");
        bytes += got;
        offset += got;
        left -= static_cast<std::size_t>(got);
    }
    samples.assign(buffer_.begin(), buffer_.end());
    readFrames_ += frames;
    return Status::success();
}

} // namespace sonvale::engine
