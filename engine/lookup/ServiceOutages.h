#pragma once

#include <map>
#include <mutex>
#include <string>

namespace sonvale::engine::lookup {

// What the items of one batch learn together about the web tag services, so that a captive
// portal, a refused connection or an answer that trickles in costs the batch a few waits instead
// of one per item: a service that failed kFailuresInARow times in a row is not asked again in the
// batch, nor is an address whose answer could not be read. Only answers that are not the
// service's own are failures here: a service that says it is busy and when to come back is
// waited for (WebFetcher). Failures are texts a person can read ("MusicBrainz sent a web page
// instead of its answer"). Thread-safe.
class ServiceOutages final {
public:
    static constexpr int kFailuresInARow = 3;

    // Why `url` of `service` is not to be asked (the failure that stopped it, as items that asked
    // were told); empty while it may be.
    std::string refusal(const std::string& service, const std::string& url) const;
    // How a request to `url` of `service` ended: `failure` empty when the service answered.
    // `unreadable`: the answer came but could not be read, and would come the same again.
    void note(const std::string& service, const std::string& url, const std::string& failure, bool unreadable);

private:
    struct Service {
        int failuresInARow = 0;
        std::string lastFailure;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Service> services_;
    std::map<std::string, std::string> unreadable_; // address -> its failure
};

} // namespace sonvale::engine::lookup
