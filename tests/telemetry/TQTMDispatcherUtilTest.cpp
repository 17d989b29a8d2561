/*
 * Checks TQTMDispatcherUtil. Main-thread work goes through a settable executor, and with none set
 * it runs on another thread. A synchronous dispatch with a timeout returns whether or not its
 * block got to run.
 */
#include "telemetry/TQTMDispatcherUtil.h"

#include "platform/system/SerialQueue.h"

#include "tests/support/ManualExecutor.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace sonvale;

TEST(TQTMDispatcherUtilTest, MainThreadWorkWaitsForTheMainThread)
{
    auto main = std::make_shared<ManualExecutor>();
    TQTMDispatcherUtil::setMainThreadExecutor(main);
    bool ran = false;
    TQTMDispatcherUtil::performBlockOnMainThread([&] { ran = true; });
    EXPECT_FALSE(ran); // never inline, even on the main thread
    // runPending reports how many blocks it ran: the single block queued above.
    EXPECT_EQ(main->runPending(), 1u);
    EXPECT_TRUE(ran);
    TQTMDispatcherUtil::setMainThreadExecutor(nullptr);
}

TEST(TQTMDispatcherUtilTest, WithoutAMainThreadTheStandInQueueRunsTheWork)
{
    std::promise<std::thread::id> ranOn;
    TQTMDispatcherUtil::performBlockOnMainThread(
        [&] { ranOn.set_value(std::this_thread::get_id()); });
    EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
}

TEST(TQTMDispatcherUtilTest, SyncWithTimeoutReturnsEitherWay)
{
    SerialQueue queue("test.queue");
    bool ran = false;
    TQTMDispatcherUtil::dispatchSyncWithTimeoutOnQueueWithBlock(60, queue, [&] { ran = true; });
    EXPECT_TRUE(ran);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The posted block keeps the queue busy until release. The 1 ms dispatch that follows
    // therefore gives up without its block running, and releasing afterwards lets the queue drain
    // before it is destroyed.
    queue.post([released] { released.wait(); });
    TQTMDispatcherUtil::dispatchSyncWithTimeoutOnQueueWithBlock(0.001, queue, [] {}); // gives up
    release.set_value();
}
