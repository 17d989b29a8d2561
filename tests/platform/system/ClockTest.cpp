/*
 * Tests FakeClock, whose timers fire only inside advance() with now() set to each timer's due
 * time, and SystemClock, whose timers fire on its own thread and can be cancelled while still
 * pending.
 */
#include "platform/system/SystemClock.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace sonvale;
using namespace std::chrono_literals;

TEST(FakeClockTest, FiresTimersExactlyWhenTheirTimeIsReached)
{
    FakeClock clock;
    const TimePoint start = clock.now();
    std::vector<std::pair<int, TimePoint>> fired;
    clock.callAfter(5s, [&] { fired.emplace_back(5, clock.now()); });
    clock.callAfter(2s, [&] { fired.emplace_back(2, clock.now()); });

    // One nanosecond short of the 2 s timer fires nothing; the next nanosecond reaches its due
    // time exactly.
    clock.advance(2s - 1ns);
    EXPECT_TRUE(fired.empty());
    clock.advance(1ns);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], std::make_pair(2, start + 2s));

    // Advancing 10 s from the 2 s mark passes the 5 s timer, which still sees start + 5 s, and
    // leaves the clock at start + 12 s.
    clock.advance(10s);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1], std::make_pair(5, start + 5s)); // now() is the due time inside the callback
    EXPECT_EQ(clock.now(), start + 12s);
}

TEST(FakeClockTest, CancelledTimersNeverFireAndTimersSetByCallbacksFireInTheSameAdvance)
{
    FakeClock clock;
    int cancelledRuns = 0;
    int chainedRuns = 0;
    const auto id = clock.callAfter(1s, [&] { ++cancelledRuns; });
    // This callback sets a new timer due at 2 s from inside the advance; advance(2s) must fire it
    // as well.
    clock.callAfter(1s, [&] { clock.callAfter(1s, [&] { ++chainedRuns; }); });
    // Cancelling succeeds once; a second cancel of the same id reports false.
    EXPECT_TRUE(clock.cancelTimer(id));
    EXPECT_FALSE(clock.cancelTimer(id));

    clock.advance(2s);
    EXPECT_EQ(cancelledRuns, 0);
    EXPECT_EQ(chainedRuns, 1);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(SystemClockTest, FiresATimerOnItsThreadAndCancelsAPendingOne)
{
    SystemClock clock;
    std::mutex mutex;
    std::condition_variable signal;
    bool fired = false;
    const auto never = clock.callAfter(1h, [] { FAIL() << "a cancelled timer fired"; });
    clock.callAfter(1ms, [&] {
        std::lock_guard lock(mutex);
        fired = true;
        signal.notify_one();
    });
    std::unique_lock lock(mutex);
    // The predicate wait under the mutex catches a notify that comes before the wait begins.
    signal.wait(lock, [&] { return fired; });
    // The one-hour timer is still pending, so cancel reports true and its failing callback never
    // runs.
    EXPECT_TRUE(clock.cancelTimer(never));
}
