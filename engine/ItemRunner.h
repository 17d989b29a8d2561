#pragma once

#include <atomic>
#include <functional>

#include "engine/ItemJob.h"
#include "engine/ItemStage.h"

namespace sonvale::engine {

// Carries out one item's job; the application runs each in a conversion-service process
// (ServiceItemRunner). The converter calls run() from several worker threads at once. run()
// returns within a moment of `stop` being set, with a failed outcome and no output.
class ItemRunner {
public:
    // The running pass (adjusting the volume, trimming or converting) and how far it has got.
    using Progress = std::function<void(ItemStage pass, double fraction)>;

    virtual ~ItemRunner() = default;
    virtual ItemOutcome run(const ItemJob& job, const std::atomic<bool>& stop, const Progress& progress) = 0;
    // The converter has run out of work: processes kept for the next item may end.
    virtual void releaseIdleServices() {}
    // Conversions running right now: live service processes, or jobs on threads.
    int activeConversions() const { return active_.load(); }

protected:
    // Counts one running conversion for as long as it lives.
    class ActiveConversion final {
    public:
        explicit ActiveConversion(ItemRunner& runner) : runner_(runner) { ++runner_.active_; }
        ~ActiveConversion() { --runner_.active_; }
        ActiveConversion(const ActiveConversion&) = delete;
        ActiveConversion& operator=(const ActiveConversion&) = delete;

    private:
        ItemRunner& runner_;
    };

private:
    std::atomic<int> active_{0};
};

} // namespace sonvale::engine
