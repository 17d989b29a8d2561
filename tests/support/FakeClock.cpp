/*
 * A test clock whose time moves only through advance() or setNow(). One mutex guards both the time
 * and the timer queue. advance() fires the due timers in order and drops the lock for each
 * callback, so a callback may read the clock or set and cancel timers.
 */
#include "tests/support/FakeClock.h"

namespace sonvale {

FakeClock::FakeClock(TimePoint start) : now_(start)
{}

TimePoint FakeClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

Clock::TimerId FakeClock::callAfter(std::chrono::nanoseconds delay, std::function<void()> callback)
{
    std::lock_guard lock(mutex_);
    return timers_.add(now_ + std::chrono::duration_cast<TimePoint::duration>(delay),
                       std::move(callback));
}

bool FakeClock::cancelTimer(TimerId id)
{
    std::lock_guard lock(mutex_);
    return timers_.cancel(id);
}

void FakeClock::advance(std::chrono::nanoseconds by)
{
    std::unique_lock lock(mutex_);
    const TimePoint end = now_ + std::chrono::duration_cast<TimePoint::duration>(by);
    while (!timers_.empty() && timers_.nextDue() <= end) {
        // max keeps time from going backwards when a timer was already due before now_, for
        // example one set with a negative delay.
        now_ = std::max(now_, timers_.nextDue());
        auto callback = timers_.takeNext();
        // Unlocked while the callback runs, because now(), callAfter() and cancelTimer() lock this
        // same mutex.
        lock.unlock();
        callback();
        lock.lock();
    }
    // Ends at the requested time even when no timer fell due within the span.
    now_ = end;
}

void FakeClock::setNow(TimePoint time)
{
    std::lock_guard lock(mutex_);
    now_ = time;
}

size_t FakeClock::pendingTimerCount() const
{
    std::lock_guard lock(mutex_);
    return timers_.size();
}

} // namespace sonvale
