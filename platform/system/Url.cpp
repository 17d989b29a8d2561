/*
 * Parses, resolves and rebuilds http and https addresses by handing the text to libcurl's URL API
 * and reading its parts back. Each function makes its own CURLU handle, which a unique_ptr with
 * UrlFree frees on every return. `part` copies one part into a std::string and releases curl's
 * buffer. Other schemes are refused, as an empty string or nullopt.
 */
#include "platform/system/Url.h"

#include "platform/system/PercentEncoding.h"

#include <curl/curl.h>

#include <memory>

namespace sonvale {
namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Gives nothing when curl fails or has no such part. The text is copied before curl_free releases
// curl's buffer.
std::optional<std::string> part(CURLU* url, CURLUPart which)
{
    char* value = nullptr;
    if (curl_url_get(url, which, &value, 0) != CURLUE_OK || !value)
        return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

} // namespace

std::string Url::resolved(const std::string& base, const std::string& relative)
{
    std::unique_ptr<CURLU, UrlFree> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, relative.c_str(), 0) != CURLUE_OK)
        return {};
    const std::string scheme = part(handle.get(), CURLUPART_SCHEME).value_or("");
    if (scheme != "http" && scheme != "https")
        return {};
    return part(handle.get(), CURLUPART_URL).value_or("");
}

std::optional<Url> Url::parse(const std::string& text)
{
    std::unique_ptr<CURLU, UrlFree> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    Url url;
    url.scheme = part(handle.get(), CURLUPART_SCHEME).value_or("");
    if (url.scheme != "http" && url.scheme != "https")
        return std::nullopt;
    url.host = part(handle.get(), CURLUPART_HOST).value_or("");
    if (url.host.empty())
        return std::nullopt;
    url.user = part(handle.get(), CURLUPART_USER);
    url.password = part(handle.get(), CURLUPART_PASSWORD);
    url.port = part(handle.get(), CURLUPART_PORT);
    url.path = part(handle.get(), CURLUPART_PATH).value_or("/");
    url.query = part(handle.get(), CURLUPART_QUERY);
    return url;
}

std::string Url::text() const
{
    std::string out = scheme + "://";
    if (user) {
        out += *user;
        if (password)
            out += ":" + *password;
        out += "@";
    }
    out += host;
    if (port)
        out += ":" + *port;
    out += path;
    if (query)
        out += "?" + *query;
    return out;
}

std::string urlFileName(const std::string& address)
{
    // Query and fragment are cut first, so "a/My%20Song.mp3?x=1" gives "My Song.mp3". With no
    // slash, the whole remaining path is the name.
    const std::string path = address.substr(0, address.find_first_of("?#"));
    const size_t slash = path.find_last_of('/');
    return percentDecode(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace sonvale
