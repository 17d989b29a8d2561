/*
 * Classifies HTTP status codes and transport errors as recoverable, refused, successful or network
 * failures, and masks secrets in text so that only their last eight characters show.
 */
#include "telemetry/TQTMHttpUtil.h"

#include "platform/system/HttpTransport.h"
#include "telemetry/TQTMError.h"

namespace {

constexpr size_t kVisibleSecretCharacters = 8;

// Only errors of the HTTP transport domain have codes that the checks below compare, so an error
// of any other domain makes each of them false.
bool isTransportError(const TQTMError& error)
{
    return error.domain == sonvale::HttpError::kDomain;
}

} // namespace

bool TQTMHttpUtil::isRecoverableError(long statusCode)
{
    return statusCode == 0 || statusCode == 408 || statusCode == 429 || statusCode >= 500;
}

bool TQTMHttpUtil::isClientRefusal(long statusCode)
{
    return statusCode == 401 || statusCode == 403;
}

bool TQTMHttpUtil::isSuccessStatusCode(long statusCode)
{
    return statusCode >= 200 && statusCode <= 299;
}

bool TQTMHttpUtil::isNoInternetConnectionError(const TQTMError& error)
{
    return isTransportError(error) &&
           (error.code == sonvale::HttpError::kNotConnectedToInternet ||
            error.code == sonvale::HttpError::kNetworkConnectionLost);
}

bool TQTMHttpUtil::isSSLConnectionError(const TQTMError& error)
{
    // Both bounds are inclusive: codes -2000 and -1200 count, and -1199 does not.
    return isTransportError(error) && error.code >= -2000 && error.code <= -1200;
}

bool TQTMHttpUtil::isNetworkError(const TQTMError& error)
{
    return isNoInternetConnectionError(error) || isSSLConnectionError(error) ||
           (isTransportError(error) && error.code == sonvale::HttpError::kTimedOut);
}

std::string TQTMHttpUtil::hideSecret(std::string_view secret)
{
    // For a 12-character secret, hidden is 4, giving four stars and then the last 8 characters;
    // for a 5-character secret, hidden is 5 and substr(5) is empty, so the result is all stars.
    const size_t hidden =
        secret.size() <= kVisibleSecretCharacters ? secret.size() : secret.size() - kVisibleSecretCharacters;
    return std::string(hidden, '*') + std::string(secret.substr(hidden));
}

std::string TQTMHttpUtil::hideSecretInStringSecret(std::string_view text, std::string_view secret)
{
    // An empty secret would be found again at the same position each time, so the search would
    // never advance; the text is returned unchanged instead.
    if (secret.empty())
        return std::string(text);
    const std::string masked = hideSecret(secret);
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    // Each search starts just after the previous match, so matches never overlap: in aaaa, the
    // secret aa is replaced twice.
    for (size_t found = text.find(secret); found != std::string_view::npos;
         found = text.find(secret, copied)) {
        out.append(text.substr(copied, found - copied)).append(masked);
        copied = found + secret.size();
    }
    out.append(text.substr(copied));
    return out;
}
