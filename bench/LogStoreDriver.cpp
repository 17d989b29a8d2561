// Stores logs through the telemetry client as fast as it takes them and prints how many it took
// per second. The client runs on a clock that never moves and a URL where nothing listens, so
// every log stays in the store; the store's file lives in a fresh temporary home.

#include "telemetry/TQTMChannelDelegate.h"
#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMDependencyConfiguration.h"
#include "telemetry/TQTMStartServiceLog.h"
#include "telemetry/TQTMTelemetry.h"

#include "tests/support/FakeClock.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

class CountStored final : public TQTMChannelDelegate {
public:
    void channelDidCompleteEnqueueingLogInternalId(TQTMChannelProtocol&,
                                                   const std::shared_ptr<TQTMAbstractLog>&,
                                                   const std::string&) override
    {
        std::lock_guard lock(mutex_);
        ++stored_;
        changed_.notify_all();
    }
    void waitFor(size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stored_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t stored_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const size_t count = argc > 1 ? std::stoul(argv[1]) : 2000;
    std::string home = (std::filesystem::temp_directory_path() / "sonvale-log-store-XXXXXX").string();
    if (!::mkdtemp(home.data()))
        return 1;
    ::setenv("HOME", home.c_str(), 1);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::unsetenv(variable);

    TQTMTelemetry::setLogHandler({});
    sonvale::FakeClock clock;
    TQTMDependencyConfiguration::setClock(&clock);
    TQTMTelemetry::setLogUrl("http://127.0.0.1:9");
    TQTMTelemetry::start("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", TQTMServiceList{});
    auto& telemetry = TQTMTelemetry::sharedInstance();
    auto counter = std::make_shared<CountStored>();
    telemetry.channelGroup()->addDelegate(counter);

    const auto started = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        auto log = std::make_shared<TQTMStartServiceLog>();
        log->setServices(std::vector<std::string>{"bench-" + std::to_string(i)});
        telemetry.channelUnit()->enqueueItemFlags(log, 1);
    }
    counter->waitFor(count);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%zu logs stored in %.3f s: %.0f logs/s\n", count, seconds, count / seconds);
    TQTMTelemetry::resetSharedInstance();
    std::filesystem::remove_all(home);
    return 0;
}
