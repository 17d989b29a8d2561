#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace sonvale::engine::lookup {

// Reading answers of web services that may be garbage: parse without throwing, and read members
// that may be missing or of another type as empty.
nlohmann::json parseJson(const std::string& text);
// Whether the text is a JSON object with an array of that name: the shape of a service's answer.
bool holdsArray(const std::string& text, const char* key);
std::string textOf(const nlohmann::json& object, const char* key);
int intOf(const nlohmann::json& object, const char* key);
bool boolOf(const nlohmann::json& object, const char* key);
// The member when it is an array, else an empty array.
// A reference into `object`: keep `object` alive while it is used.
const nlohmann::json& arrayOf(const nlohmann::json& object, const char* key);
// An "artist-credit" array as it reads: the names with their join phrases.
std::string creditText(const nlohmann::json& credit);
// The id of the first artist of an "artist-credit" array.
std::string firstArtistId(const nlohmann::json& credit);

} // namespace sonvale::engine::lookup
