/*
 * Tests that TQKitIsNetworkReachable follows the installed reachability. That reachability tracks
 * a manually set route status, and the answer turns from offline to reachable as soon as the
 * status changes.
 */
#include "platform/tqkit-ui/TQKitReachabilityRoutes.h"

#include "tests/support/ManualNetworkReachability.h"

#include <gtest/gtest.h>

namespace {

using Status = sonvale::NetworkReachability::Status;

// Started offline, the answer follows the routes as they come and go.
TEST(TQKitReachabilityRoutesTest, ANetworkThatComesBackAfterAnOfflineStartIsSeen)
{
    const auto routes = std::make_shared<sonvale::ManualNetworkReachability>();
    routes->setStatus(Status::NotReachable);
    const TQKitReachabilityRoutes reachability(routes);
    TQKitReachability::install(&reachability);
    EXPECT_FALSE(TQKitIsNetworkReachable());
    routes->setStatus(Status::Reachable);
    EXPECT_TRUE(TQKitIsNetworkReachable());
    // The installed reachability is cleared before the local object is destroyed at the end of the
    // test.
    TQKitReachability::install(nullptr);
}

} // namespace
