/*
 * Reads where the client sends telemetry and which secret it presents, from the project's service
 * addresses and the environment, and checks that a configured collector address is an http or
 * https URL.
 */
#include "telemetry/TQTMTelemetryEndpoint.h"

#include "platform/system/ServiceAddresses.h"
#include "platform/system/Url.h"
#include "telemetry/TQTMLogger.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

std::optional<std::string> TQTMTelemetryEndpoint::baseUrl()
{
    const std::string value = sonvale::ServiceAddresses::telemetryCollector();
    // An empty address means no collector is configured, so it is passed on as empty rather than
    // treated as an error.
    if (value.empty())
        return value;
    if (!isHttpUrl(value)) {
        const std::string message = std::string(kBaseUrlVariable) + " is set to \"" + value +
                                    "\", which is no http or https URL; telemetry stays off.";
        TQTMLogError(kTQTMCoreLogTag, message);
        // The client's log is quiet by default: whoever set the address hears it once here.
        static std::atomic<bool> said = false;
        // exchange lets only the first caller, on any thread, print to stderr.
        if (!said.exchange(true))
            std::fprintf(stderr, "Sonvale: %s\n", message.c_str());
        return std::nullopt;
    }
    return value;
}

std::string TQTMTelemetryEndpoint::eventsBaseUrl() { return sonvale::ServiceAddresses::eventCollector(); }

std::optional<std::string> TQTMTelemetryEndpoint::appSecret()
{
    const char* value = std::getenv(kAppSecretVariable);
    // An unset variable falls back to the built-in secret, while a variable set to empty gives no
    // secret at all.
    if (!value)
        return kDefaultAppSecret;
    if (*value == '\0')
        return std::nullopt;
    return std::string(value);
}

bool TQTMTelemetryEndpoint::isHttpUrl(const std::string& text)
{
    const auto url = sonvale::Url::parse(text);
    return url && (url->scheme == "http" || url->scheme == "https") && !url->host.empty();
}
