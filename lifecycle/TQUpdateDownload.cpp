#include "lifecycle/TQUpdateDownload.h"

#include "platform/system/AppInfo.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/HttpTransportCurl.h"

#include <QMetaObject>

#include <climits>
#include <sys/statvfs.h>

namespace {

// How long the server may send nothing before the download counts as taking too long.
constexpr std::chrono::seconds kLongestSilence{300};

// The package comes from wherever the feed's address leads: up to five redirects, none from https
// back to http; Sonvale's User-Agent; the proxy the environment names; 30 s to connect, the time
// limit for the whole download.
sonvale::HttpPolicy packagePolicy(const std::string& url, const TQUpdateDownload::Bounds& bounds)
{
    using Schemes = sonvale::HttpRedirects::Schemes;
    sonvale::HttpPolicy policy;
    policy.redirects = {5, url.starts_with("https:") ? Schemes::HttpsOnly : Schemes::HttpOrHttps};
    policy.maxBodyBytes = uint64_t(bounds.maxBytes);
    policy.connect = std::chrono::seconds(30);
    policy.transfer = bounds.timeLimit;
    policy.stallBytesPerSecond = 1;
    policy.stallTime = kLongestSilence;
    const sonvale::AppInfo& app = sonvale::AppInfo::main();
    policy.userAgent = "Sonvale/" + app.stringForInfoDictionaryKey(sonvale::AppInfo::kShortVersionKey).value_or("0");
    return policy;
}

bool isSuccess(long status) { return status >= 200 && status <= 299; }

} // namespace

// What the main thread and the transport's thread share. `alive` and the handlers belong to the
// main thread; `response`, `diskFull` and `permille` to the transport's thread until the download
// has finished, when the main thread hears of them through the event loop. The context outlives
// the download, and so the transport's thread.
struct TQUpdateDownload::Shared {
    QObject* context = nullptr;
    int fd = -1;
    int64_t spaceReserve = 0;
    Progress progress;
    Finished finished;
    bool alive = true;

    std::optional<sonvale::HttpResponse> response;
    bool diskFull = false;
    int permille = -1;

    // Runs `job` on the main thread unless the download has gone by then.
    static void post(const std::shared_ptr<Shared>& shared, std::function<void(Shared&)> job)
    {
        QMetaObject::invokeMethod(
            shared->context,
            [shared, job = std::move(job)] {
                if (shared->alive)
                    job(*shared);
            },
            Qt::QueuedConnection);
    }

    bool write(std::string_view piece)
    {
        diskFull = !sonvale::writeAllBytes(fd, piece) || freeBytesOn(fd) < spaceReserve;
        return !diskFull;
    }

    Outcome outcomeOf(const sonvale::HttpResult& result) const
    {
        using Error = sonvale::HttpError;
        if (!result.error)
            return {Failure::None, result.response, {}};
        switch (result.error->code) {
        case Error::kCancelled:
            return {Failure::Cancelled, response, {}};
        case Error::kTooLarge:
            return {Failure::TooLarge, response, {}};
        case Error::kTimedOut:
            return {Failure::TooLong, response, {}};
        case Error::kRefused:
            return {diskFull ? Failure::DiskFull : Failure::HttpStatus, response, {}};
        default:
            return {Failure::Transport, response, result.error->description};
        }
    }
};

TQUpdateDownload::TQUpdateDownload(QObject* context, const std::string& url, int fd, Bounds bounds,
                                   Progress progress, Finished finished)
    : shared_(std::make_shared<Shared>(context, fd, bounds.spaceReserve, std::move(progress), std::move(finished))),
      transport_(std::make_unique<sonvale::HttpTransportCurl>())
{
    sonvale::HttpRequest request;
    request.url = url;
    request.policy = packagePolicy(url, bounds);
    // The handlers run on the transport's thread, which the destructor joins: they may use the
    // shared part without holding it.
    Shared* shared = shared_.get();
    request.receiver.headers = [shared](const sonvale::HttpResponse& response) {
        shared->response = response;
        return isSuccess(response.statusCode); // an error page is never written
    };
    request.receiver.body = [shared](std::string_view piece) { return shared->write(piece); };
    request.receiver.progress = [owner = shared_](uint64_t received, uint64_t announced) {
        if (announced == 0)
            return;
        const int permille = int(received * 1000 / announced);
        if (permille == owner->permille)
            return;
        owner->permille = permille;
        Shared::post(owner, [permille](Shared& shared) {
            if (shared.progress)
                shared.progress(permille / 1000.0);
        });
    };
    transport_->start(std::move(request), [owner = shared_](sonvale::HttpResult result) {
        Shared::post(owner, [outcome = owner->outcomeOf(result)](Shared& shared) { shared.finished(outcome); });
    });
}

TQUpdateDownload::~TQUpdateDownload()
{
    shared_->alive = false;
    transport_.reset();
}

void TQUpdateDownload::cancel() { transport_->cancelAll(); }

int64_t TQUpdateDownload::freeBytesOn(int fd)
{
    struct statvfs disk {};
    if (::fstatvfs(fd, &disk) != 0)
        return INT64_MAX; // unknown: the writes themselves will tell
    return int64_t(disk.f_bavail) * int64_t(disk.f_frsize);
}
