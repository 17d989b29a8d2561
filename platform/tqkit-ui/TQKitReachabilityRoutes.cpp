/*
 * Reachability asks the shared monitor for its current status on each call; only Reachable counts.
 */
#include "platform/tqkit-ui/TQKitReachabilityRoutes.h"

TQKitReachabilityRoutes::TQKitReachabilityRoutes(std::shared_ptr<sonvale::NetworkReachability> monitor)
    : monitor_(std::move(monitor))
{
}

bool TQKitReachabilityRoutes::isReachable() const
{
    return monitor_->currentStatus() == sonvale::NetworkReachability::Status::Reachable;
}
