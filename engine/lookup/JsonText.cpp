/*
 * Tolerant readers for web-service JSON. parseJson turns anything that fails bounded parsing into
 * an empty object. Each accessor gives an empty, false or zero value when its container is not an
 * object or the member is missing or of another type, so callers can chain lookups without checks.
 */
#include "engine/lookup/JsonText.h"

#include "platform/system/AsciiNumbers.h"
#include "platform/system/BoundedJson.h"

#include <algorithm>
#include <limits>

namespace sonvale::engine::lookup {

nlohmann::json parseJson(const std::string& text)
{
    nlohmann::json parsed = parseJsonBounded(text);
    // A discarded value marks a failed parse; swapping it for an empty object makes every later
    // lookup miss instead of acting on it.
    return parsed.is_discarded() ? nlohmann::json::object() : parsed;
}

bool holdsArray(const std::string& text, const char* key)
{
    const nlohmann::json parsed = parseJson(text);
    // find gives end() on a non-object, so a top-level array or number answers false.
    const auto it = parsed.find(key);
    return it != parsed.end() && it->is_array();
}

std::string textOf(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int intOf(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    // Answers may carry numbers no int holds ("score": 1e97): clamp rather than convert blindly.
    const double value = it->is_number() ? it->get<double>()
                         : it->is_string() ? ascii::leadingNumber(it->get<std::string>()).value_or(0.0)
                                           : 0.0;
    // NaN is the only value unequal to itself; passed on, it would make the int conversion
    // undefined.
    if (!(value == value))
        return 0;
    // For example, 1e97 becomes INT_MAX and 3.7 truncates to 3.
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

bool boolOf(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

const nlohmann::json& arrayOf(const nlohmann::json& object, const char* key)
{
    // It is static, so the returned reference outlives the call even when no member is found.
    static const nlohmann::json empty = nlohmann::json::array();
    if (!object.is_object())
        return empty;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

std::string creditText(const nlohmann::json& credit)
{
    std::string text;
    if (credit.is_array())
        for (const auto& part : credit)
            text += textOf(part, "name") + textOf(part, "joinphrase");
    return text;
}

std::string firstArtistId(const nlohmann::json& credit)
{
    // These checks guard the credit[0] and ["artist"] accesses, which must not run on a missing
    // element.
    if (!credit.is_array() || credit.empty() || !credit[0].is_object() || !credit[0].contains("artist"))
        return {};
    return textOf(credit[0]["artist"], "id");
}

} // namespace sonvale::engine::lookup
