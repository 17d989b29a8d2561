#include "engine/lookup/WebServiceAddresses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace sonvale::engine::lookup {
namespace {

// An empty variable stands aside for the service the build names; a set one loses its trailing "/".
TEST(WebServiceAddressesTest, AnEmptyVariableLeavesTheBuiltServiceAndSlashesAreTrimmed)
{
    const char* name = "SONVALE_MUSICBRAINZ_URL";
    const char* before = std::getenv(name);
    const std::string kept = before ? before : "";

    unsetenv(name);
    const std::string built = WebServiceAddresses::current().musicBrainz;
    setenv(name, "", 1);
    EXPECT_EQ(WebServiceAddresses::current().musicBrainz, built);
    setenv(name, "http://127.0.0.1:9/ws/2//", 1);
    EXPECT_EQ(WebServiceAddresses::current().musicBrainz, "http://127.0.0.1:9/ws/2");

    if (before)
        setenv(name, kept.c_str(), 1);
    else
        unsetenv(name);
}

} // namespace
} // namespace sonvale::engine::lookup
