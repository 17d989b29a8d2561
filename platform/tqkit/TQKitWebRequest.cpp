/*
 * Sends one blocking HTTP request per call through a fresh HttpTransportCurl, either posting text
 * lines to a service or fetching a URL with GET. sendAndWait applies the time-out and the stop
 * predicate shared by both paths. For posts, the response body is split into key–value fields on
 * the record's separators, and a 2xx status decides success.
 */
#include "platform/tqkit/TQKitWebRequest.h"

#include "platform/system/HttpTransportCurl.h"
#include "platform/system/ServiceAddresses.h"

#include <algorithm>
#include <chrono>

namespace {

// Sends one request on a transport of its own and waits for its answer, cancelling it when
// `shouldStop` turns true. Usage events and release notes go to our own services: no redirects,
// no User-Agent, the proxy the environment names, the time-out for the whole request.
sonvale::HttpResult sendAndWait(sonvale::HttpRequest request, int timeoutMs, TQKitShouldStop shouldStop, void* context)
{
    // A non-positive time-out means 30 seconds. The connect phase may not exceed the whole
    // time-out, which also bounds the transfer.
    const auto timeout = std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 30000);
    sonvale::HttpPolicy& policy = request.policy;
    policy.connect = std::min(policy.connect, timeout);
    policy.transfer = timeout;
    // The callback returns true to keep going; with a null shouldStop the request is never
    // cancelled. Capturing by reference is fine because send() completes before this function
    // returns.
    return sonvale::HttpTransportCurl().send(std::move(request),
                                             [&] { return !shouldStop || !shouldStop(context); });
}

bool isSuccess(long status) { return status >= 200 && status < 300; }

void parseFields(const std::vector<uint8_t>& body, TQKitWebResponseRecord& response)
{
    const std::string text(body.begin(), body.end());
    size_t start = 0;
    // Using <= handles a last line without a separator; an empty body yields one empty line and no
    // field. For example "a:1\nb:2:3\nc" gives (a,"1") and (b,"2:3") and skips c. A carriage
    // return stays in the value. Fields are appended to whatever the record already holds.
    while (start <= text.size()) {
        size_t end = text.find(response.lineSeparator, start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t separator = line.find(response.fieldSeparator);
        if (separator != std::string::npos)
            response.fields.emplace_back(line.substr(0, separator), line.substr(separator + 1));
        start = end + 1;
    }
}

} // namespace

bool TQKitWebRequest(const std::vector<std::string>& lines, TQKitShouldStop shouldStop, void* context,
                     int timeoutMs, TQKitWebResponseRecord* response, int)
{
    // The final flags argument is ignored.
    return TQKitWebRequestTo(sonvale::ServiceAddresses::usageStats(), lines, shouldStop, context, timeoutMs, response);
}

bool TQKitWebRequestTo(const std::string& url, const std::vector<std::string>& lines, TQKitShouldStop shouldStop,
                       void* context, int timeoutMs, TQKitWebResponseRecord* response)
{
    if (url.empty())
        return false;
    sonvale::HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    // Every line is followed by a line feed, including the last, so {"a","b"} sends "a\nb\n".
    for (const std::string& line : lines) {
        request.body.insert(request.body.end(), line.begin(), line.end());
        request.body.push_back('\n');
    }
    const sonvale::HttpResult result = sendAndWait(std::move(request), timeoutMs, shouldStop, context);
    // Without a response, false is returned and the response record is left untouched.
    if (!result.response)
        return false;
    // Status and fields are filled for non-2xx answers too, and the return value reports success
    // separately.
    if (response) {
        response->statusCode = result.response->statusCode;
        parseFields(result.body, *response);
    }
    return isSuccess(result.response->statusCode);
}

bool TQKitHttpFetch(TQKitHttpRequestRecord* record)
{
    if (!record || record->url.empty())
        return false;
    sonvale::HttpRequest request;
    request.url = record->url;
    sonvale::HttpResult result = sendAndWait(std::move(request), record->timeoutMs, record->shouldStop, record->context);
    if (!result.response)
        return false;
    // The status is stored even when it is not 2xx; the body is moved into the record only on
    // success.
    record->statusCode = result.response->statusCode;
    if (!isSuccess(record->statusCode))
        return false;
    record->body = std::move(result.body);
    return true;
}
