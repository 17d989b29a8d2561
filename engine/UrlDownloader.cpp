/*
 * Downloads one http or https address into a new private file through the curl transport, handing
 * the answer's headers and body pieces to a DownloadSink that writes them, tells web pages apart
 * and records why it stopped taking data. The calling thread waits inside send, and a polled
 * callback passes on the received byte count and checks `stop`; that count is shared through an
 * atomic. After the transfer the file is closed, failureOf turns the sink's recorded state and the
 * transport's error into one message, and a failed download's file is unlinked.
 */
#include "engine/UrlDownloader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

#include "engine/SizeText.h"
#include "engine/SourceScanner.h"
#include "platform/system/AsciiText.h"
#include "platform/system/ErrnoWords.h"
#include "platform/system/HttpTransportCurl.h"

namespace sonvale::engine {
namespace {

// Told by the answer's type; an answer without one by its first bytes.
bool isWebPageType(std::string_view type)
{
    // Matched as a prefix, so a type with parameters, such as "text/html; charset=utf-8", still
    // counts.
    return ascii::startsWithIgnoringCase(type, "text/html") || ascii::startsWithIgnoringCase(type, "application/xhtml+xml");
}

bool startsLikeWebPage(std::string_view firstBytes)
{
    // Leading white space is skipped; empty or all-white-space bytes give an empty view, which
    // matches neither prefix.
    const size_t start = firstBytes.find_first_not_of(" \t\r\n");
    const std::string_view text = start == std::string_view::npos ? std::string_view() : firstBytes.substr(start);
    return ascii::startsWithIgnoringCase(text, "<!doctype html") || ascii::startsWithIgnoringCase(text, "<html");
}

// Where the answer goes, on the transport's thread: into the file, unless it is an HTTP error, a
// web page that is refused or one larger than the page bound.
class DownloadSink final {
public:
    DownloadSink(std::FILE* file, const DownloadLimits& limits, UrlDownloader::WebPages pages)
        : file_(file), limits_(limits), pages_(pages)
    {
    }

    // An HTTP error status is kept for failureOf and ends the transfer before any body is written.
    // A present Content-Type settles the page question here, so write never sniffs a typed
    // answer's body.
    bool takeHeaders(const HttpResponse& response)
    {
        if (response.statusCode >= 400) {
            httpStatus_ = response.statusCode;
            return false;
        }
        const std::string type = response.header("Content-Type").value_or("");
        typed_ = !type.empty();
        webPage_ = typed_ && isWebPageType(type);
        return !refusesPage(); // nothing of a refused page is downloaded
    }

    bool write(std::string_view piece)
    {
        // Sniffing happens only while nothing is written, so an empty first piece leaves the check
        // for the next one; once a page is found, !webPage_ stops it from running again.
        if (written_ == 0 && !typed_ && !webPage_) {
            webPage_ = startsLikeWebPage(piece);
            if (refusesPage())
                return false;
        }
        // The page bound applies only when it is tighter than the overall bound, which the
        // transport already enforces as maxBodyBytes. With the defaults (16,000,000 and
        // 4,000,000,000), a page stops here as soon as the bytes already written plus the next
        // piece exceed 16,000,000.
        if (webPage_ && limits_.maxPageBytes < limits_.maxBytes && written_ + piece.size() > limits_.maxPageBytes) {
            pageTooLarge_ = true;
            return false;
        }
        written_ += piece.size();
        // A short write keeps errno for the message, and returning false ends the transfer.
        if (std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size()) {
            writeError_ = errno;
            return false;
        }
        return true;
    }

    bool refusesPage() const { return webPage_ && pages_ == UrlDownloader::WebPages::Refuse; }
    bool webPage() const { return webPage_; }
    bool pageTooLarge() const { return pageTooLarge_; }
    long httpStatus() const { return httpStatus_; }
    int writeError() const { return writeError_; }

private:
    std::FILE* const file_;
    // A reference: the limits passed to download must outlive the sink, which holds because both
    // live in download's frame.
    const DownloadLimits& limits_;
    const UrlDownloader::WebPages pages_;
    uint64_t written_ = 0;
    bool typed_ = false;
    bool webPage_ = false;
    bool pageTooLarge_ = false;
    long httpStatus_ = 0;
    int writeError_ = 0;
};

// Sources come from anywhere: up to five redirects, to http and https only; a bounded size, stall
// and average rate; 30 s to connect and no bound on the whole, which a large source may need; no
// User-Agent; the proxy the environment names.
HttpPolicy downloadPolicy(const DownloadLimits& limits)
{
    HttpPolicy policy;
    policy.redirects = {5, HttpRedirects::Schemes::HttpOrHttps};
    policy.maxBodyBytes = limits.maxBytes;
    policy.connect = std::chrono::seconds(30);
    policy.transfer = {};
    policy.stallBytesPerSecond = limits.stallBytesPerSecond;
    policy.stallTime = std::chrono::seconds(limits.stallSeconds);
    policy.averageBytesPerSecond = limits.minAverageBytesPerSecond;
    policy.averageWindow = std::chrono::seconds(limits.averageWindowSeconds);
    return policy;
}

std::string hostOf(const std::string& url)
{
    const auto start = url.find("://");
    if (start == std::string::npos)
        return url;
    return url.substr(start + 3, url.find_first_of("/?#:", start + 3) - (start + 3));
}

// Lets unique_ptr close the file on early returns; download releases it to close it itself and
// check the result.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The checks run in order of precedence: a too-slow transfer, then a stop, then the causes the
// sink recorded, and only then the transport's error code. So a transfer the sink ended is
// described by the sink's reason rather than by the transport's.
Status failureOf(const HttpError& error, const DownloadSink& sink, const DownloadLimits& limits, bool stopped)
{
    if (error.code == HttpError::kTooSlow)
        return Status::failure("the download is too slow (less than " + sizeText(uint64_t(limits.minAverageBytesPerSecond))
                               + " a second on average over " + std::to_string(limits.averageWindowSeconds)
                               + " seconds)");
    if (stopped)
        return Status::failure("stopped");
    if (sink.refusesPage())
        return Status::failure("the address is a web page, and taking audio from web pages is turned off");
    if (sink.pageTooLarge())
        return Status::failure("the web page is larger than " + sizeText(limits.maxPageBytes)
                               + ", more than any page Sonvale looks through for audio");
    if (sink.writeError())
        return Status::failure(std::string("cannot write the download file (") + errnoInWords(sink.writeError()) + ")");
    if (sink.httpStatus())
        return Status::failure("download failed (The requested URL returned error: " + std::to_string(sink.httpStatus())
                               + ")");
    // kTooLarge comes from the maxBodyBytes bound that downloadPolicy sets from limits.maxBytes.
    switch (error.code) {
    case HttpError::kTooLarge:
        return Status::failure("the download is larger than " + sizeText(limits.maxBytes)
                               + ", the most Sonvale downloads for one source");
    case HttpError::kTimedOut:
        return Status::failure("the download stalled (less than " + sizeText(uint64_t(limits.stallBytesPerSecond))
                               + " a second for " + std::to_string(limits.stallSeconds) + " seconds)");
    case HttpError::kUnsupportedURL:
        return Status::failure("download failed (only http and https addresses are followed)");
    default:
        return Status::failure("download failed (" + error.description + ")");
    }
}

} // namespace

Status UrlDownloader::download(const std::string& url, const std::string& path, const std::atomic<bool>& stop,
                               const Events& events, const DownloadLimits& limits, WebPages pages, bool* isWebPage)
{
    if (!SourceScanner::isRemote(url))
        return Status::failure("download failed (only http and https addresses are followed)");
    // O_EXCL fails when anything already exists at `path` and O_NOFOLLOW refuses a link there, so
    // only a file made by this call is written; mode 0600 keeps it to this user.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::unique_ptr<std::FILE, FileCloser> file(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
    if (!file) {
        // errno is saved before close, which could change it.
        const int error = errno;
        // When fdopen fails the descriptor is still open and must be closed by hand.
        if (fd >= 0)
            ::close(fd);
        return Status::failure(std::string("cannot create the download file (") + errnoInWords(error) + ")");
    }
    if (events.connecting)
        events.connecting(hostOf(url));
    DownloadSink sink(file.get(), limits, pages);
    // Atomic because the progress callback writes it while report, on the calling thread, reads
    // it.
    std::atomic<uint64_t> received{0};
    HttpRequest request;
    request.url = url;
    request.policy = downloadPolicy(limits);
    request.receiver.headers = [&sink](const HttpResponse& response) { return sink.takeHeaders(response); };
    request.receiver.body = [&sink](std::string_view piece) { return sink.write(piece); };
    request.receiver.progress = [&received](uint64_t bytes, uint64_t) { received = bytes; };
    // The item hears of the bytes on its own thread, while it waits.
    uint64_t reported = 0;
    // Forwards the count only when it changed since the last call, so repeated polls do not repeat
    // the same figure.
    const auto report = [&] {
        if (const uint64_t bytes = received; bytes != reported && events.received) {
            reported = bytes;
            events.received(double(bytes));
        }
    };
    // The callback is polled while send waits; returning false once `stop` is set asks the
    // transport to end the transfer. The sink and the counter are captured by reference, and send
    // returns before this frame ends.
    const HttpResult result = HttpTransportCurl().send(std::move(request), [&] {
        report();
        return !stop.load();
    });
    // A last report after send returns, so the final count is heard even when the last poll came
    // before it.
    report();
    // fclose flushes what is still buffered, so its result is checked: a failed close means the
    // file is incomplete.
    const bool closed = std::fclose(file.release()) == 0;
    // A stop seen after a transfer without error still fails. With no transport error a default
    // HttpError is passed, and failureOf then reports the stop or the sink's cause ahead of its
    // code.
    Status status = result.error || stop.load() ? failureOf(result.error.value_or(HttpError{}), sink, limits, stop.load())
                    : !closed                   ? Status::failure("cannot write the download file")
                                                : Status::success();
    // Every failure, including a failed close, unlinks the file, so nothing is left at `path`.
    if (!status)
        ::unlink(path.c_str());
    // Set on failure too, so a caller can tell a refused web page from other failures.
    if (isWebPage)
        *isWebPage = sink.webPage();
    return status;
}

} // namespace sonvale::engine
