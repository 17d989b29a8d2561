#pragma once

#include <filesystem>

// An exclusive lock on a file, for the processes that share the telemetry folder: taken without
// waiting, kept for the life of the object, and let go by the kernel when the process ends,
// however it ends (a kill included). flock, not fcntl: SQLite's own fcntl locks on the same
// files are neither touched nor let go by it.
//
// Not thread-safe: used on the log store's queue.
class TQTMExclusiveFileLock final {
public:
    enum class Creation { CreateFile, ExistingFileOnly };
    TQTMExclusiveFileLock(std::filesystem::path file, Creation creation);
    ~TQTMExclusiveFileLock();
    TQTMExclusiveFileLock(const TQTMExclusiveFileLock&) = delete;
    TQTMExclusiveFileLock& operator=(const TQTMExclusiveFileLock&) = delete;

    enum class Outcome {
        Held,          // by this process, from now on
        HeldElsewhere, // by another process
        Unavailable,   // the file cannot be opened (missing, no regular file, no right to it)
    };
    // Takes the lock when free; once held, answers Held at once.
    Outcome tryLock();
    bool isHeld() const { return fd_ >= 0; }
    const std::filesystem::path& file() const { return file_; }
    // The size of the locked file (0 while not held).
    uintmax_t lockedFileSize() const;

private:
    std::filesystem::path file_;
    Creation creation_;
    int fd_ = -1;
};
