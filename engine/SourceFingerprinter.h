#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "engine/SourceSpan.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// Computes the Chromaprint fingerprint of a source's (or a span's) first two minutes (what the fingerprint
// services compare), decoding it as a conversion does. Runs where conversions run: in a
// conversion service, as an item's job of its own. One thread.
class SourceFingerprinter final {
public:
    static constexpr int kSeconds = 120;

    struct Result {
        std::string compressed;
        int durationSeconds = 0; // of the whole source
    };

    static Status run(const std::string& path, const std::optional<SourceSpan>& span, const std::atomic<bool>* stop,
                      Result& result);
};

} // namespace sonvale::engine
