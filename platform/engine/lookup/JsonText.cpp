/*
 * Lenient readers for the JSON answers of the web tag services: malformed text, missing keys and
 * values of the wrong type give an empty or zero result instead of an exception. They also join
 * credit lists into text and percent-encode query values.
 */
#include "platform/engine/lookup/JsonText.h"

#include <cstdio>

namespace sonvale::engine::lookup {

nlohmann::json parseJson(const std::string& text)
{
    // The non-throwing parse marks bad text as discarded; an empty object then makes every later
    // lookup return its default.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json::object() : parsed;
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
    // A numeric string also counts: "12" gives 12, "12a" gives 12 through atoi, and "x" gives 0.
    if (it->is_number())
        return it->get<int>();
    return it->is_string() ? std::atoi(it->get<std::string>().c_str()) : 0;
}

const nlohmann::json& arrayOf(const nlohmann::json& object, const char* key)
{
    // A static is needed because the result is returned by reference and must outlive the call.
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
    if (!credit.is_array() || credit.empty() || !credit[0].is_object() || !credit[0].contains("artist"))
        return {};
    return textOf(credit[0]["artist"], "id");
}

std::string queryEncoded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        // Unreserved characters stay as they are; every other byte becomes %XX in upper-case hex,
        // so a space gives %20.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace sonvale::engine::lookup
