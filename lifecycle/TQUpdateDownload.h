#pragma once

// One download of an update package on the HTTP transport. The package is written to an open
// file as it arrives, on the transport's thread; an error answer is never written. Its progress
// and its end come to the main thread through the event loop of `context`, and nothing comes once
// the download is destroyed.
//
// Main thread only. Destroying the download ends it and waits for the transport's thread, so that
// nothing is written to the file afterwards.

#include "platform/system/HttpTransport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;

class TQUpdateDownload final {
public:
    enum class Failure { None, Cancelled, TooLarge, TooLong, DiskFull, HttpStatus, Transport };
    struct Outcome {
        Failure failure = Failure::None;
        std::optional<sonvale::HttpResponse> response; // the final answer's status and headers
        std::string transportError;                    // what the transport said, with Failure::Transport
    };
    struct Bounds {
        int64_t maxBytes = 0;
        std::chrono::milliseconds timeLimit{0};
        int64_t spaceReserve = 0; // free space the download leaves on the file's disk
    };
    using Progress = std::function<void(double fraction)>;
    using Finished = std::function<void(const Outcome& outcome)>;

    TQUpdateDownload(QObject* context, const std::string& url, int fd, Bounds bounds, Progress progress,
                     Finished finished);
    ~TQUpdateDownload();
    TQUpdateDownload(const TQUpdateDownload&) = delete;
    TQUpdateDownload& operator=(const TQUpdateDownload&) = delete;

    // Ends the download; it finishes with Failure::Cancelled.
    void cancel();

    // Free bytes, for this user, on the disk that holds the open file `fd`.
    static int64_t freeBytesOn(int fd);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<sonvale::HttpTransport> transport_;
};
