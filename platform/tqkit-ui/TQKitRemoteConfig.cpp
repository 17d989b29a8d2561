/*
 * Parameters load either at once or after the update feed is fetched on the global thread pool.
 * Each fetch records the cancellation count when it starts, and its stop callback compares that
 * count with the current one, so TQKitRemoteConfigCancel stops a fetch mid-request and keeps it
 * from posting anything. A finished fetch posts load() to the application object's thread, with no
 * feed when the request failed.
 */
#include "platform/tqkit-ui/TQKitRemoteConfig.h"

#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/system/ServiceAddresses.h"
#include "platform/tqkit/TQKitWebRequest.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <optional>
#include <string>

namespace {

constexpr int kFeedTimeoutMs = 15000;

// Counts the cancellations; a fetch gives up once it differs from what it was when it began.
std::atomic<unsigned> cancellations{0};

bool fetchCancelled(void* begun) { return cancellations.load() != *static_cast<const unsigned*>(begun); }

} // namespace

void TQKitRemoteConfigLoad()
{
    const std::string feedUrl = sonvale::ServiceAddresses::updateFeed();
    if (feedUrl.empty()) {
        TQKitRemoteParamsLoad();
        return;
    }
    // `begun` is captured by value and made mutable so that its address can serve as the request's
    // context for the whole fetch.
    QThreadPool::globalInstance()->start([feedUrl, begun = cancellations.load()]() mutable {
        TQKitHttpRequestRecord request;
        request.url = feedUrl;
        request.timeoutMs = kFeedTimeoutMs;
        request.shouldStop = &fetchCancelled;
        request.context = &begun;
        std::optional<std::string> feed;
        if (TQKitHttpFetch(&request))
            feed.emplace(request.body.begin(), request.body.end());
        // Checking again after the fetch means a cancel that arrives between the fetch and the
        // post still loads nothing.
        if (fetchCancelled(&begun))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [feed] { TQKitRemoteParams::shared().load(feed); }, Qt::QueuedConnection);
    });
}

void TQKitRemoteConfigCancel() { ++cancellations; }
