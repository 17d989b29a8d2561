/*
 * Gives each service address from its environment variable when that is set, else from the value
 * the program was built with, all through one shared reader.
 */
#include "platform/system/ServiceAddresses.h"

#include "platform/system/AddressReader.h"

namespace sonvale::ServiceAddresses {

namespace {

// SetsEmpty makes a variable that is set but empty count as an empty address, which turns the
// service off.
constexpr AddressReader kReader(AddressReader::EmptyVariable::SetsEmpty);

} // namespace

// Each SONVALE_BUILT_* definition comes from the CMake cache value of the same name.
std::string telemetryCollector() { return kReader.read("SONVALE_TELEMETRY_URL", SONVALE_BUILT_TELEMETRY_URL); }

std::string eventCollector() { return kReader.read("SONVALE_EVENTS_URL", SONVALE_BUILT_EVENTS_URL); }

std::string usageStats() { return kReader.read("SONVALE_USAGE_URL", SONVALE_BUILT_USAGE_URL); }

std::string updateFeed() { return kReader.read("SONVALE_UPDATE_URL", SONVALE_BUILT_UPDATE_URL); }

std::string productPage() { return kReader.read("SONVALE_PRODUCT_PAGE_URL", SONVALE_BUILT_PRODUCT_PAGE_URL); }

std::string supportPage() { return kReader.read("SONVALE_SUPPORT_PAGE_URL", SONVALE_BUILT_SUPPORT_PAGE_URL); }

std::string lyrebookStore() { return kReader.read("SONVALE_LYREBOOK_STORE_URL", SONVALE_BUILT_LYREBOOK_STORE_URL); }

} // namespace sonvale::ServiceAddresses
