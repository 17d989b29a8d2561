#pragma once

#include <optional>
#include <string>

namespace sonvale::engine {

// Whether an Ogg file ends inside a page. Every page states its own length, so a cut shows as a
// last page that states more bytes than are left. A page that ends its stream without the
// end-of-stream flag, as some writers leave it, is no cut: the flag is often missing from whole files.
class OggEnd final {
public:
    // True when the file ends inside a page; false when it ends with a complete page, or with bytes
    // after the last page that begin none (a tag); none when no intact page lies near the end (or
    // the file can't be read).
    static std::optional<bool> endsInsidePage(const std::string& path);
};

} // namespace sonvale::engine
