/*
 * Routes closures to the main thread through an executor the application installs, or through a
 * serial queue that lives as long as the process while none is set, and runs closures on other
 * serial queues with a time limit. The executor pointer is the only shared state, and every read
 * and write of it takes executorMutex. performBlockOnMainThread and isMainThread choose the
 * executor or the queue by the same test.
 */
#include "telemetry/TQTMDispatcherUtil.h"

#include "platform/system/Executor.h"
#include "platform/system/SerialQueue.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex executorMutex;
std::shared_ptr<sonvale::MainThreadExecutor> mainThreadExecutor;

std::shared_ptr<sonvale::MainThreadExecutor> currentMainThreadExecutor()
{
    std::lock_guard lock(executorMutex);
    return mainThreadExecutor;
}

sonvale::SerialQueue& fallbackMainQueue()
{
    // Never destroyed: work may be posted while the process exits.
    static sonvale::SerialQueue* const queue =
        new sonvale::SerialQueue("com.telquor.telemetry.mainQueue");
    return *queue;
}

} // namespace

void TQTMDispatcherUtil::setMainThreadExecutor(
    std::shared_ptr<sonvale::MainThreadExecutor> executor)
{
    std::lock_guard lock(executorMutex);
    mainThreadExecutor = std::move(executor);
}

void TQTMDispatcherUtil::performBlockOnMainThread(std::function<void()> block)
{
    // The copy taken under the mutex keeps the executor alive through post even if
    // setMainThreadExecutor replaces it meanwhile, and the lock is not held while posting.
    const auto executor = currentMainThreadExecutor();
    // Wrapping in runBlock turns an empty std::function posted here into a no-op instead of a
    // bad_function_call.
    auto run = [block = std::move(block)] { runBlock(block); };
    if (executor)
        executor->post(std::move(run));
    else
        fallbackMainQueue().post(std::move(run));
}

bool TQTMDispatcherUtil::isMainThread()
{
    const auto executor = currentMainThreadExecutor();
    return executor ? executor->isCurrentThread() : fallbackMainQueue().isCurrent();
}

void TQTMDispatcherUtil::runBlock(const std::function<void()>& block)
{
    if (block)
        block();
}

void TQTMDispatcherUtil::dispatchSyncWithTimeoutOnQueueWithBlock(double timeoutSeconds,
                                                                 sonvale::SerialQueue& queue,
                                                                 std::function<void()> block)
{
    // Fractional seconds become nanoseconds, e.g. 0.25 gives 250000000 ns; duration_cast truncates
    // any finer part.
    const auto timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(timeoutSeconds));
    (void)queue.syncWithTimeout(timeout, std::move(block));
}
