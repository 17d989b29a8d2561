#include "platform/system/ServiceAddresses.h"

#include <cstdlib>

namespace sonvale::ServiceAddresses {

namespace {

std::string environmentOr(const char* variable, const char* builtIn)
{
    const char* value = std::getenv(variable);
    return value ? value : builtIn;
}

} // namespace

// Each SONVALE_BUILT_* definition comes from the CMake cache value of the same name.
std::string telemetryCollector() { return environmentOr("SONVALE_TELEMETRY_URL", SONVALE_BUILT_TELEMETRY_URL); }

std::string eventCollector() { return environmentOr("SONVALE_EVENTS_URL", SONVALE_BUILT_EVENTS_URL); }

std::string usageStats() { return environmentOr("SONVALE_USAGE_URL", SONVALE_BUILT_USAGE_URL); }

std::string updateFeed() { return environmentOr("SONVALE_UPDATE_URL", SONVALE_BUILT_UPDATE_URL); }

std::string productPage() { return environmentOr("SONVALE_PRODUCT_PAGE_URL", SONVALE_BUILT_PRODUCT_PAGE_URL); }

std::string supportPage() { return environmentOr("SONVALE_SUPPORT_PAGE_URL", SONVALE_BUILT_SUPPORT_PAGE_URL); }

std::string lyrebookStore()
{
    return environmentOr("SONVALE_LYREBOOK_STORE_URL", SONVALE_BUILT_LYREBOOK_STORE_URL);
}

} // namespace sonvale::ServiceAddresses
