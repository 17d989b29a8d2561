#pragma once

#include <optional>
#include <string>

// Where this program's telemetry goes and the application secret it presents, kept in one place.
// The collector addresses are the project's own (sonvale::ServiceAddresses): a build configured
// with none keeps its logs on disk and sends nothing. The environment variable
// SONVALE_TELEMETRY_SECRET replaces the built-in secret; an empty secret means none.
class TQTMTelemetryEndpoint final {
public:
    static constexpr const char* kDefaultAppSecret = "5d1c7a2e-93b4-4f0a-8e61-2b7f4c9d0a35";
    static constexpr const char* kBaseUrlVariable = "SONVALE_TELEMETRY_URL";
    static constexpr const char* kAppSecretVariable = "SONVALE_TELEMETRY_SECRET";

    TQTMTelemetryEndpoint() = delete;

    // The collector's base URL: empty when there is none, nothing when it is a text that is no
    // http or https URL (logged): the client then stays off rather than send somewhere it was not
    // told to.
    static std::optional<std::string> baseUrl();
    // The base URL of the event collector, for logs with transmission targets; empty when none.
    static std::string eventsBaseUrl();
    static std::optional<std::string> appSecret();
    static bool isHttpUrl(const std::string& text);
};
