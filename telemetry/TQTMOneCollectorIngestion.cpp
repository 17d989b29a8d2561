/*
 * Supplies the headers, body and request logging that the base HTTP ingestion uses to send a
 * container to the one-collector service. The "apikey" header lists every distinct target token of
 * the container's logs, comma-separated. Other headers carry the upload time and a JSON object of
 * the cached tickets that the logs' protocol extensions name. The body holds one compact
 * serialized log per line. Only at verbose log level, the URL and headers are logged with tokens
 * and tickets masked.
 */
#include "telemetry/TQTMOneCollectorIngestion.h"

#include "telemetry/TQTMAbstractLog.h"
#include "telemetry/TQTMCSExtensions.h"
#include "telemetry/TQTMCommonSchemaLog.h"
#include "telemetry/TQTMHttpUtil.h"
#include "telemetry/TQTMLogContainer.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMProtocolExtension.h"
#include "telemetry/TQTMTicketCache.h"
#include "telemetry/TQTMUtility.h"

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

namespace {

constexpr const char* kApiKeyHeader = "apikey";
constexpr const char* kTicketsHeader = "Tickets";

// {"a", "b"} with "," gives "a,b"; no items give an empty string.
std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

} // namespace

std::shared_ptr<TQTMOneCollectorIngestion>
TQTMOneCollectorIngestion::create(std::shared_ptr<TQTMHttpClientProtocol> httpClient,
                                  const std::string& baseUrl,
                                  NetworkRequestsAllowed networkRequestsAllowed)
{
    // attachToHttpClient runs after make_shared, so a shared pointer already owns the object when
    // it attaches.
    auto ingestion = std::make_shared<TQTMOneCollectorIngestion>(std::move(httpClient), baseUrl,
                                                                 std::move(networkRequestsAllowed));
    ingestion->attachToHttpClient();
    return ingestion;
}

TQTMOneCollectorIngestion::TQTMOneCollectorIngestion(
    std::shared_ptr<TQTMHttpClientProtocol> httpClient, const std::string& baseUrl,
    NetworkRequestsAllowed networkRequestsAllowed)
    : TQTMHttpIngestion(std::move(httpClient), baseUrl, "/OneCollector/1.0",
                        {{"Content-Type", "application/x-json-stream; charset=utf-8"},
                         {"Client-Version", "ACS-iOS-ObjectiveC-no-" + TQTMUtility::sdkVersion() +
                                                "-no"}},
                        {}, std::move(networkRequestsAllowed), {10, 300, 1200}, 2)
{
}

void TQTMOneCollectorIngestion::sendAsyncCompletionHandler(
    const std::shared_ptr<TQTMLogContainer>& data, TQTMSendAsyncCompletionHandler handler)
{
    // Sends only when refuseInvalidContainer returns false; the handler is moved only in that
    // case.
    if (!refuseInvalidContainer(data, handler))
        sendContainer(data, std::move(handler));
}

std::optional<TQTMHttpHeaders>
TQTMOneCollectorIngestion::getHeadersWithDataETag(const std::shared_ptr<TQTMLogContainer>& data,
                                                  const std::optional<std::string>&) const
{
    TQTMHttpHeaders headers = httpHeaders();
    // The set drops repeated tokens and sorts them: tokens "b", "a" and "b" across the logs give
    // apikey "a,b".
    std::set<std::string> tokens;
    nlohmann::json tickets = nlohmann::json::object();
    for (const auto& log : data->logs()) {
        if (const auto logTokens = log->transmissionTargetTokens())
            tokens.insert(logTokens->begin(), logTokens->end());
        const auto* schemaLog = dynamic_cast<const TQTMCommonSchemaLog*>(log.get());
        // A log without a protocol extension still adds its tokens but no tickets. Keys with no
        // cached ticket are skipped, and a key named twice keeps the last ticket looked up.
        if (!schemaLog || !schemaLog->ext() || !schemaLog->ext()->protocolExt())
            continue;
        for (const auto& key : schemaLog->ext()->protocolExt()->ticketKeys().value_or(
                 std::vector<std::string>{}))
            if (const auto ticket = TQTMTicketCache::sharedInstance().ticketFor(key))
                tickets[key] = *ticket;
    }
    // Always set, to an empty string when no log has tokens. Upload-Time is milliseconds since the
    // system clock's epoch, and Tickets appears only when some ticket was found.
    headers[kApiKeyHeader] = joined({tokens.begin(), tokens.end()}, ",");
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    headers["Upload-Time"] =
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    if (!tickets.empty())
        headers[kTicketsHeader] = tickets.dump();
    return headers;
}

std::optional<std::vector<uint8_t>>
TQTMOneCollectorIngestion::getPayloadWithData(const std::shared_ptr<TQTMLogContainer>& data) const
{
    std::string body;
    for (const auto& log : data->logs())
        body += log->serializeLogWithPrettyPrinting(false).value_or("") + "\n";
    return std::vector<uint8_t>(body.begin(), body.end());
}

void TQTMOneCollectorIngestion::willSendHTTPRequestToURLWithHeaders(const std::string& url,
                                                                    const TQTMHttpHeaders& headers)
{
    // Returns at once above verbose level, so the masking work is done only when the headers are
    // logged.
    if (TQTMLogger::currentLogLevel() > TQTMLogLevelVerbose)
        return;
    std::vector<std::string> entries;
    for (const auto& [name, value] : headers) {
        std::string shown = value;
        if (name == kApiKeyHeader) {
            std::vector<std::string> masked;
            std::istringstream tokens(value);
            // Each comma-separated token is hidden on its own, and the pieces are joined back with
            // commas.
            for (std::string token; std::getline(tokens, token, ',');)
                masked.push_back(TQTMHttpUtil::hideSecret(token));
            shown = joined(masked, ",");
        } else if (name == kTicketsHeader) {
            shown = TQTMUtility::obfuscateAfterEveryColon(value);
        }
        entries.push_back(name + " = " + shown);
    }
    TQTMLogVerbose(kTQTMCoreLogTag, "URL: " + url);
    TQTMLogVerbose(kTQTMCoreLogTag, "Headers: " + joined(entries, ", "));
}

std::string TQTMOneCollectorIngestion::obfuscateResponsePayload(const std::string& payload) const
{
    // String members named "token" in the response are hidden in the text returned.
    return TQTMUtility::obfuscateJsonStringMembersNamed(payload, "token");
}
