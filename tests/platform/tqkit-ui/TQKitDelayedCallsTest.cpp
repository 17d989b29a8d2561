#include "platform/tqkit-ui/TQKitCoalescedCall.h"
#include "platform/tqkit-ui/TQKitDelayedCalls.h"
#include "platform/tqkit-ui/TQKitMainThread.h"
#include "tests/support/QtTestSupport.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using sonvale::test::pumpUntil;

namespace {

TEST(TQKitDelayedCallsTest, CallsRunOnceUnlessCancelled)
{
    QStringList ran;
    auto calls = std::make_unique<TQKitDelayedCalls>();
    calls->perform(0ms, [&] { ran.append(u"a"_s); }, u"open"_s);
    calls->perform(0ms, [&] { ran.append(u"b"_s); }, u"other"_s);
    calls->perform(0ms, [&] { ran.append(u"c"_s); }, u"open"_s);
    calls->cancel(u"open"_s);
    EXPECT_EQ(calls->pendingCount(), 1);
    ASSERT_TRUE(pumpUntil([&] { return calls->pendingCount() == 0; }));
    EXPECT_EQ(ran, QStringList{u"b"_s});

    // A call may defer itself again, as the open request before launch end does.
    int rounds = 0;
    std::function<void()> again = [&] {
        if (++rounds < 3)
            calls->perform(1ms, again, u"again"_s);
    };
    calls->perform(1ms, again, u"again"_s);
    ASSERT_TRUE(pumpUntil([&] { return rounds == 3; }));
    sonvale::test::pumpEvents();
    EXPECT_EQ(calls->pendingCount(), 0);

    // Destroying the owner cancels whatever is pending.
    calls->perform(0ms, [&] { ran.append(u"late"_s); });
    calls->cancelAll();
    calls->perform(0ms, [&] { ran.append(u"late"_s); });
    calls.reset();
    sonvale::test::pumpEvents();
    EXPECT_EQ(ran, QStringList{u"b"_s});
}

TEST(TQKitDelayedCallsTest, NoCallRunsBeforeItsDelay)
{
    // The quiet delay before a batch counts to the millisecond: round delays are where a lax timer
    // would move the call onto a clock boundary, up to 5 % of the delay early.
    TQKitDelayedCalls calls;
    const auto start = std::chrono::steady_clock::now();
    std::map<int, std::chrono::milliseconds> ranAfter;
    for (const auto delay : {300ms, 500ms, 1000ms, 1500ms}) {
        calls.perform(delay, [&ranAfter, delay, start] {
            ranAfter[int(delay.count())] =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        });
    }
    ASSERT_TRUE(pumpUntil([&] { return calls.pendingCount() == 0; }));
    ASSERT_EQ(ranAfter.size(), 4U);
    for (const auto& [delay, elapsed] : ranAfter)
        EXPECT_GE(elapsed.count(), delay) << "the " << delay << " ms call";
}

TEST(TQKitMainThreadTest, WorkerHandOffRunsOnTheMainThreadOrIsDropped)
{
    EXPECT_TRUE(TQKitIsMainThread());
    auto context = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    bool ranOnMain = false;
    bool ranForGone = false;
    std::thread([&] {
        EXPECT_FALSE(TQKitIsMainThread());
        TQKitPerformOnMainThread(context.get(), [&] { ranOnMain = TQKitIsMainThread(); });
        TQKitPerformOnMainThread(gone.get(), [&] { ranForGone = true; });
    }).join();
    gone.reset();
    ASSERT_TRUE(pumpUntil([&] { return ranOnMain; }));
    sonvale::test::pumpEvents();
    EXPECT_FALSE(ranForGone);
}

// A worker handing off for a window the person closes at that moment: the threads go in lockstep,
// so each object is deleted on the main thread just as the worker queues its call for it.
TEST(TQKitMainThreadTest, AWorkersCallForAnObjectDeletedMeanwhileIsDropped)
{
    constexpr int kObjects = 2000;
    std::vector<std::unique_ptr<QObject>> objects;
    std::vector<QPointer<QObject>> guards;
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(std::make_unique<QObject>());
        guards.emplace_back(objects.back().get());
    }
    auto kept = std::make_unique<QObject>();
    std::atomic<int> handingOff{-1};
    std::atomic<int> deleted{0};
    int ranForDeleted = 0;
    bool ranForKept = false;
    std::thread worker([&] {
        for (int i = 0; i < kObjects; ++i) {
            while (deleted.load() < i) {
            }
            handingOff.store(i);
            TQKitPerformOnMainThreadWhileAlive(guards[i], [&ranForDeleted] { ++ranForDeleted; });
        }
        TQKitPerformOnMainThreadWhileAlive(kept.get(), [&ranForKept] { ranForKept = TQKitIsMainThread(); });
    });
    for (int i = 0; i < kObjects; ++i) {
        while (handingOff.load() < i) {
        }
        objects[i].reset();
        deleted.store(i + 1);
    }
    worker.join();
    ASSERT_TRUE(pumpUntil([&] { return ranForKept; }));
    sonvale::test::pumpEvents();
    EXPECT_EQ(ranForDeleted, 0);
}

TEST(TQKitCoalescedCallTest, RequestsWhileOneIsQueuedShareItsRunAndLaterOnesGetTheirOwn)
{
    QObject context;
    int runs = 0;
    int seen = 0;
    std::atomic<int> latest{0};
    TQKitCoalescedCall render(&context, [&] {
        ++runs;
        seen = latest.load();
    });
    // A thousand reports from an engine thread before the main thread gets round to them: one
    // run, which sees the last of them.
    std::thread([&] {
        for (int i = 1; i <= 1000; ++i) {
            latest = i;
            render.request();
        }
    }).join();
    ASSERT_TRUE(pumpUntil([&] { return runs > 0; }));
    sonvale::test::pumpEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, 1000);

    // Once it has run, the next request is not lost.
    latest = 1001;
    render.request();
    ASSERT_TRUE(pumpUntil([&] { return runs == 2; }));
    EXPECT_EQ(seen, 1001);
}

} // namespace
