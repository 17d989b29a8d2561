// A process that stores logs as fast as it can until it is killed: the client is started on a
// clock that never moves, so only full batches leave the store, and by default to a URL where
// nothing listens. Each log carries its number as its service name; the number is written to
// standard output once the store has taken the log.
//
//   telemetry_durability_child [url [count]]     sends its full batches to `url`; stores `count`
//                                                logs, then waits to be killed
//   telemetry_durability_child url count bytes   another instance whose store may grow large: it
//       raises the store's limit, never checkpoints its write-ahead log and sends nothing, stores
//       `count` logs carrying `bytes` more characters each, then waits to be killed, so that every
//       log it took is in its write-ahead log only

#include "telemetry/TQTMChannelDelegate.h"
#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMDBStorage.h"
#include "telemetry/TQTMDependencyConfiguration.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMStorage.h"
#include "telemetry/TQTMStartServiceLog.h"
#include "telemetry/TQTMTelemetry.h"

#include "tests/support/FakeClock.h"

#include <sqlite3.h>
#include <unistd.h>

#include <string>

namespace {

class ReportStored final : public TQTMChannelDelegate {
public:
    void channelDidCompleteEnqueueingLogInternalId(TQTMChannelProtocol&,
                                                   const std::shared_ptr<TQTMAbstractLog>& log,
                                                   const std::string&) override
    {
        const auto& services = static_cast<TQTMStartServiceLog&>(*log).services();
        const std::string line = services->front() + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
    }
};

// Raises the limit and turns the write-ahead log's checkpoints off on the store's connection.
void letTheStoreGrowInItsWriteAheadLog(TQTMTelemetryInstance& telemetry)
{
    const auto group = telemetry.channelGroup();
    group->logsDispatchQueue()->sync([&] {
        auto* store = dynamic_cast<TQTMDBStorage*>(group->storage().get());
        store->setMaxStorageSizeCompletionHandler(int64_t{1} << 30, {});
        store->executeQueryUsingBlock([](sqlite3* db) { return sqlite3_wal_autocheckpoint(db, 0); });
    });
    group->pauseWithIdentifyingObject(&telemetry);
}

} // namespace

int main(int argc, char** argv)
{
    TQTMTelemetry::setLogHandler({}); // quiet: its standard error is the test's
    sonvale::FakeClock clock;
    TQTMDependencyConfiguration::setClock(&clock);
    TQTMTelemetry::setLogUrl(argc > 1 ? argv[1] : "http://127.0.0.1:9");
    TQTMTelemetry::start("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", TQTMServiceList{});
    auto& telemetry = TQTMTelemetry::sharedInstance();
    auto reporter = std::make_shared<ReportStored>();
    telemetry.channelGroup()->addDelegate(reporter);
    const bool large = argc > 3;
    const uint64_t count = argc > 2 ? std::stoull(argv[2]) : UINT64_MAX;
    const std::string filler = large ? std::string(std::stoull(argv[3]), 'x') : std::string();
    if (large)
        letTheStoreGrowInItsWriteAheadLog(telemetry);
    const std::string prefix = "m" + std::to_string(::getpid()) + "-";
    for (uint64_t i = 0; i < count; ++i) {
        auto log = std::make_shared<TQTMStartServiceLog>();
        std::vector<std::string> services{prefix + std::to_string(i)};
        if (large)
            services.push_back(filler);
        log->setServices(services);
        telemetry.channelUnit()->enqueueItemFlags(log, 1);
        if (i % 20 == 19)
            ::usleep(1000); // lets the store keep up, so kills land at every step of a save
    }
    for (;;)
        ::pause();
}
