#pragma once

#include "platform/system/NetworkReachability.h"
#include "platform/tqkit-ui/TQKitReachability.h"

#include <memory>

// Reachability as the machine's routes tell it, from the same monitor the telemetry client
// listens to: each question asks the routing table afresh, so a network that comes back after an
// offline start is seen at once.
class TQKitReachabilityRoutes final : public TQKitReachability {
public:
    explicit TQKitReachabilityRoutes(
        std::shared_ptr<sonvale::NetworkReachability> monitor = sonvale::NetworkReachability::internet());

    bool isReachable() const override;

private:
    const std::shared_ptr<sonvale::NetworkReachability> monitor_;
};
