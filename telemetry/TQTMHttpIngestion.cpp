/*
 * Sends telemetry log containers to one collector URL through a shared HTTP client and logs the
 * answers. The constructor builds sendURL_ from base URL, API path and query strings; setBaseURL
 * later swaps its address part and keeps the query. A send is refused at once unless the flag is
 * set, the base URL is non-empty, the networkRequestsAllowed callback agrees and a send URL
 * exists. Method, headers and payload come from hook methods, which default to POST, no headers
 * and no body. The object must be owned by a shared_ptr, as attachToHttpClient and each send call
 * shared_from_this.
 */
#include "telemetry/TQTMHttpIngestion.h"

#include "platform/system/AsciiText.h"
#include "platform/system/Url.h"
#include "platform/system/Uuid.h"
#include "telemetry/TQTMLogContainer.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMUtility.h"

#include <algorithm>

namespace {

// Characters that stand for themselves in a URL query.
bool isQueryCharacter(unsigned char c)
{
    // Letters, digits, the sub-delimiters, ':', '@', '/' and '?' pass unchanged; '&' and '=' among
    // them keep the separators inserted when the query is built, while space, '%', '#' and every
    // byte of 0x80 or more are encoded.
    return sonvale::ascii::isAlnum(static_cast<char>(c)) || std::string_view("-._~!$&'()*+,;=:@/?").find(static_cast<char>(c)) !=
                                  std::string_view::npos;
}

// Each other byte becomes '%' and two uppercase hex digits: "a b" gives "a%20b" (0x20 splits into
// 2 and 0), and UTF-8 "é", bytes 0xC3 0xA9, gives "%C3%A9".
std::string percentEncodedQuery(const std::string& query)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : query) {
        const auto byte = static_cast<unsigned char>(c);
        if (isQueryCharacter(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

TQTMHttpIngestion::TQTMHttpIngestion(std::shared_ptr<TQTMHttpClientProtocol> httpClient,
                                     std::string baseUrl, std::string apiPath,
                                     TQTMHttpHeaders headers, QueryStrings queryStrings,
                                     NetworkRequestsAllowed networkRequestsAllowed,
                                     std::vector<double> retryIntervals,
                                     int64_t maxNumberOfConnections)
    : baseURL_(std::move(baseUrl)), apiPath_(std::move(apiPath)),
      httpHeaders_(std::move(headers)), httpClient_(std::move(httpClient)),
      networkRequestsAllowed_(std::move(networkRequestsAllowed)),
      maxNumberOfConnections_(maxNumberOfConnections),
      callsRetryIntervals_(std::move(retryIntervals))
{
    // A text that does not parse leaves sendURL_ empty, and every send is then refused with
    // kServiceDisabled.
    sendURL_ = buildURLWithBaseURLApiPathQueryStrings(baseURL_, apiPath_, queryStrings);
}

void TQTMHttpIngestion::attachToHttpClient()
{
    // shared_from_this needs an owning shared_ptr, so this runs after construction, not in the
    // constructor.
    httpClient_->setDelegate(shared_from_this());
}

std::optional<std::string> TQTMHttpIngestion::buildURLWithBaseURLApiPathQueryStrings(
    const std::string& baseUrl, const std::string& apiPath, const QueryStrings& queryStrings)
{
    std::string text = baseUrl + apiPath;
    std::string query;
    for (const auto& [key, value] : queryStrings)
        query += (query.empty() ? "" : "&") + key + "=" + value;
    if (!query.empty())
        text += "?" + percentEncodedQuery(query);
    const std::optional<sonvale::Url> url = sonvale::Url::parse(text);
    if (!url)
        return std::nullopt;
    return text;
}

std::string TQTMHttpIngestion::baseURL() const
{
    std::lock_guard lock(mutex_);
    return baseURL_;
}

void TQTMHttpIngestion::setBaseURL(const std::string& baseUrl)
{
    std::lock_guard lock(mutex_);
    baseURL_ = baseUrl;
    const std::optional<sonvale::Url> moved = sonvale::Url::parse(baseUrl + apiPath_);
    std::optional<sonvale::Url> current = sendURL_ ? sonvale::Url::parse(*sendURL_) : std::nullopt;
    if (moved && current) {
        current->scheme = moved->scheme;
        current->user = moved->user;
        current->password = moved->password;
        current->host = moved->host;
        current->port = moved->port;
        current->path = moved->path;
        sendURL_ = current->text();
        return;
    }
    TQTMLogInfo(kTQTMCoreLogTag, "Failed to update HTTP URL " + sendURL_.value_or("(null)") +
                                     " with " + baseUrl);
}

std::optional<std::string> TQTMHttpIngestion::sendURL() const
{
    std::lock_guard lock(mutex_);
    return sendURL_;
}

bool TQTMHttpIngestion::isReadyToSend() const
{
    return true;
}

// An ingestion without an address is offline: its channel keeps the logs on disk.
bool TQTMHttpIngestion::isEnabled() const
{
    std::lock_guard lock(mutex_);
    // networkRequestsAllowed_ is called on every check, under the mutex.
    return enabled_ && !baseURL_.empty() && networkRequestsAllowed_();
}

void TQTMHttpIngestion::setEnabledAndDeleteDataOnDisabled(bool enabled, bool)
{
    // Only the flag changes; the deletion argument is ignored.
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

void TQTMHttpIngestion::sendAsyncCompletionHandler(const std::shared_ptr<TQTMLogContainer>& data,
                                                   TQTMSendAsyncCompletionHandler handler)
{
    sendAsyncETagCompletionHandler(data, std::nullopt, std::move(handler));
}

void TQTMHttpIngestion::sendAsyncETagCompletionHandler(
    const std::shared_ptr<TQTMLogContainer>& data, const std::optional<std::string>& eTag,
    TQTMSendAsyncCompletionHandler handler)
{
    // Each send without a caller-supplied id gets a fresh random UUID as its call id.
    sendAsyncETagCallIdCompletionHandler(data, eTag, sonvale::Uuid::random().toString(),
                                         std::move(handler));
}

void TQTMHttpIngestion::sendAsyncETagCallIdCompletionHandler(
    const std::shared_ptr<TQTMLogContainer>& data, const std::optional<std::string>& eTag,
    const std::string& callId, TQTMSendAsyncCompletionHandler handler)
{
    std::lock_guard lock(mutex_);
    if (!isEnabled() || !sendURL_) {
        TQTMLogWarning(kTQTMCoreLogTag, className() + " is disabled.");
        // The refusal runs the handler synchronously on the caller's thread, still under the
        // mutex.
        handler(callId, std::nullopt, std::nullopt, TQTMError::ofCode(TQTMError::kServiceDisabled));
        return;
    }
    // A weak reference lets the ingestion go away while the request is pending; then the answer is
    // not logged, but the caller's handler still runs. Absent headers go out as an empty set.
    std::weak_ptr<const TQTMHttpIngestion> weak = shared_from_this();
    httpClient_->sendAsyncMethodHeadersDataRetryIntervalsCompressionEnabledCompletionHandler(
        *sendURL_, getHttpMethod(), getHeadersWithDataETag(data, eTag).value_or(TQTMHttpHeaders{}),
        getPayloadWithData(data), callsRetryIntervals_, true,
        [weak, callId, handler = std::move(handler)](auto body, auto response, auto error) {
            if (auto self = weak.lock())
                self->printResponseBodyError(response, body, error);
            // The client's (body, response, error) order becomes (callId, response, body, error)
            // for the caller.
            handler(callId, std::move(response), std::move(body), std::move(error));
        });
}

std::optional<std::string> TQTMHttpIngestion::eTagFromResponse(const sonvale::HttpResponse& response)
{
    return response.header("etag");
}

void TQTMHttpIngestion::printResponseBodyError(const std::optional<sonvale::HttpResponse>& response,
                                               const std::optional<std::vector<uint8_t>>& body,
                                               const std::optional<TQTMError>& error) const
{
    // Failures are logged at debug level with code, domain and description, and no body is
    // printed.
    if (error) {
        TQTMLogDebug(kTQTMCoreLogTag, "HTTP request error with code: " + std::to_string(error->code) +
                                          ", domain: " + error->domain +
                                          ", description: " + error->description);
        return;
    }
    if (TQTMLogger::currentLogLevel() > TQTMLogLevelVerbose || !response)
        return;
    const std::string type = response->header("Content-Type").value_or("");
    const std::string text = body ? std::string(body->begin(), body->end()) : std::string();
    std::string payload;
    // The content type picks the form: JSON is pretty-printed, any other text/ or application/
    // type, or none, is printed as is, the rest shows as "<binary>"; "application/octet-stream"
    // thus prints as text and "image/png" as "<binary>".
    if (text.empty())
        payload = "";
    else if (startsWith(type, "application/json"))
        payload = obfuscateResponsePayload(TQTMUtility::prettyPrintJson(text));
    else if (type.empty() || startsWith(type, "text/") || startsWith(type, "application/"))
        payload = obfuscateResponsePayload(text);
    else
        payload = "<binary>";
    TQTMLogVerbose(kTQTMCoreLogTag, "HTTP response received with status code: " +
                                        std::to_string(response->statusCode) + ", payload:\n" +
                                        payload);
}

void TQTMHttpIngestion::willSendHTTPRequestToURLWithHeaders(const std::string&,
                                                            const TQTMHttpHeaders&)
{
}

std::optional<TQTMHttpHeaders>
TQTMHttpIngestion::getHeadersWithDataETag(const std::shared_ptr<TQTMLogContainer>&,
                                          const std::optional<std::string>&) const
{
    // Default hook: no headers; with no payload either, a send carries no body.
    return std::nullopt;
}

std::optional<std::vector<uint8_t>>
TQTMHttpIngestion::getPayloadWithData(const std::shared_ptr<TQTMLogContainer>&) const
{
    return std::nullopt;
}

std::string TQTMHttpIngestion::obfuscateResponsePayload(const std::string& payload) const
{
    return payload;
}

std::string TQTMHttpIngestion::getHttpMethod() const
{
    return "POST";
}

bool TQTMHttpIngestion::refuseInvalidContainer(const std::shared_ptr<TQTMLogContainer>& data,
                                               const TQTMSendAsyncCompletionHandler& handler)
{
    // Returns true after reporting kInvalidLogContainer to the handler for a null or invalid
    // container, with its batch id or an empty string; false means the caller may send.
    if (data && data->isValid())
        return false;
    const TQTMError error = TQTMError::ofCode(TQTMError::kInvalidLogContainer);
    TQTMLogError(kTQTMCoreLogTag, error.description);
    handler(data && data->batchId() ? *data->batchId() : std::string(), std::nullopt, std::nullopt,
            error);
    return true;
}

void TQTMHttpIngestion::sendContainer(const std::shared_ptr<TQTMLogContainer>& data,
                                      TQTMSendAsyncCompletionHandler handler)
{
    const std::string batchId = data->batchId().value_or("");
    // The qualified call runs this class's sendAsyncCompletionHandler even where a subclass
    // overrides it, and the wrapper reports the container's batch id (empty without one) in place
    // of the random call id.
    TQTMHttpIngestion::sendAsyncCompletionHandler(
        data, [batchId, handler = std::move(handler)](const std::string&, auto response,
                                                      auto body, auto error) {
            handler(batchId, std::move(response), std::move(body), std::move(error));
        });
}
