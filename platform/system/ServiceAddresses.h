#pragma once

// Where the project's own web services are. Each address is the environment variable of the same
// name when that is set (tests, or someone running their own service), else the value the project
// was built with: CMake cache values of the same names, all empty unless a packager sets them. An
// empty address, built in or set in the environment, means the service is not used: nothing is
// fetched or sent, and no page opens. Any thread.
//
//   SONVALE_TELEMETRY_URL       base URL of the telemetry collector (usage logs, crash reports)
//   SONVALE_EVENTS_URL          base URL of the event collector of logs with transmission targets
//   SONVALE_USAGE_URL           where batches of usage events are posted
//   SONVALE_UPDATE_URL          the update feed: a JSON object of application parameters
//   SONVALE_PRODUCT_PAGE_URL    the product's web page (Help, About, update offers)
//   SONVALE_SUPPORT_PAGE_URL    the support web page (Contact Us, help buttons, the crash notice)
//   SONVALE_LYREBOOK_STORE_URL  the store page of the sibling tag editor Lyrebook

#include <string>

namespace sonvale::ServiceAddresses {

std::string telemetryCollector();
std::string eventCollector();
std::string usageStats();
std::string updateFeed();
std::string productPage();
std::string supportPage();
std::string lyrebookStore();

} // namespace sonvale::ServiceAddresses
