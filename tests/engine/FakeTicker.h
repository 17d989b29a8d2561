#pragma once

#include <chrono>
#include <mutex>

#include "engine/lookup/RequestPacer.h"

namespace sonvale::test {

// A clock for the tag lookup's pacer that moves only when a request waits for its turn or a test
// moves it, so pacing costs no time. Any thread.
struct FakeTicker {
    using TimePoint = engine::lookup::RequestPacer::TimePoint;

    std::mutex mutex;
    TimePoint now{};

    engine::lookup::RequestPacer::Ticker ticker()
    {
        return {[this] { return read(); }, [this](std::chrono::milliseconds d) { advance(d); }};
    }
    TimePoint read()
    {
        std::lock_guard lock(mutex);
        return now;
    }
    void advance(std::chrono::milliseconds d)
    {
        std::lock_guard lock(mutex);
        now += d;
    }
};

} // namespace sonvale::test
