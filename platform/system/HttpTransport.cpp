/*
 * Provides the case-blind header lookup of HttpResponse and a blocking send() built on the
 * transport's asynchronous start() and cancel(), which asks the caller's keepWaiting about every
 * 100 ms while it waits.
 */
#include "platform/system/HttpTransport.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/system/AsciiText.h"

namespace sonvale {
namespace {

constexpr std::chrono::milliseconds kKeepWaitingInterval{100};

} // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const
{
    // Returns the first header whose name matches, ignoring case.
    for (const auto& [key, value] : headers)
        if (ascii::equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

HttpResult HttpTransport::send(HttpRequest request, const KeepWaiting& keepWaiting)
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<HttpResult> result;
    // Notified under the lock, so that this frame outlives the completion's last touch of it.
    const RequestId id = start(std::move(request), [&](HttpResult answer) {
        std::lock_guard lock(mutex);
        result = std::move(answer);
        done.notify_all();
    });
    // Holding the lock from the check of result to the wait means the completion cannot set it
    // unseen in between.
    std::unique_lock lock(mutex);
    bool cancelled = false;
    while (!result) {
        if (!cancelled && keepWaiting) {
            lock.unlock();
            // Asked without the lock so that the completion can finish meanwhile; once it answers
            // no, it is never asked again.
            cancelled = !keepWaiting();
            if (cancelled)
                cancel(id); // the completion still comes, with kCancelled
            lock.lock();
            if (result)
                break;
        }
        // The timed wait lets keepWaiting be asked again with no notification; a spurious wakeup
        // just goes round the loop.
        done.wait_for(lock, kKeepWaitingInterval);
    }
    // Reached only after the completion has run, even after a cancel, since the loop waits until
    // result is set.
    return std::move(*result);
}

} // namespace sonvale
