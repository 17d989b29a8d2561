#pragma once

#include <optional>
#include <string>

namespace sonvale {

// An absolute http or https URL split into its parts (as written, percent-encoding kept). Other
// schemes, relative and malformed texts are refused.
struct Url {
    std::string scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;

    static std::optional<Url> parse(const std::string& text);
    // `relative` read against `base`, as a browser would; empty when that names no http or https
    // address.
    static std::string resolved(const std::string& base, const std::string& relative);
    std::string text() const;
};

// The last segment of an address's path, query and fragment left out, as the file it names is
// called: its percent-escapes decoded to the bytes they stand for ("My%20Song.mp3" is "My Song.mp3"),
// which need not make UTF-8. Any text; empty when the path ends in "/".
std::string urlFileName(const std::string& address);

} // namespace sonvale
