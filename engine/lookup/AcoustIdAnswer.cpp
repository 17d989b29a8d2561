/*
 * Builds the address of an AcoustID fingerprint lookup and turns its JSON answer into release
 * choices. url percent-encodes the client key and the fingerprint and asks for recording and
 * release ids. choices reads the answer through the tolerant JsonText readers and keeps only
 * results scoring at least kThreshold. It yields one ReleaseChoice per recording and release pair,
 * best score first.
 */
#include "engine/lookup/AcoustIdAnswer.h"

#include <algorithm>

#include "engine/lookup/JsonText.h"
#include "platform/system/PercentEncoding.h"

namespace sonvale::engine::lookup {

std::string AcoustIdAnswer::url(const std::string& base, const std::string& key, const std::string& fingerprint,
                                int durationSeconds)
{
    // The meta list is a literal and is not encoded, so its plus signs reach the service exactly
    // as written.
    return base + "/lookup?client=" + percentEncodeQueryValue(key) + "&meta=recordingids+releaseids&duration=" +
           std::to_string(durationSeconds) + "&fingerprint=" + percentEncodeQueryValue(fingerprint);
}

std::vector<ReleaseChoice> AcoustIdAnswer::choices(const std::string& answer)
{
    const nlohmann::json parsed = parseJson(answer);
    std::vector<ReleaseChoice> found;
    // An answer that is not marked "ok" gives no choices, and so does one that failed to parse,
    // since parseJson makes it an empty object.
    if (textOf(parsed, "status") != "ok")
        return found;
    for (const auto& result : arrayOf(parsed, "results")) {
        // A result with no numeric score counts as 0, so it always falls below kThreshold.
        const double score = result.is_object() && result.value("score", nlohmann::json()).is_number()
                                 ? result["score"].get<double>()
                                 : 0;
        if (score < kThreshold)
            continue;
        // A pair missing either id is dropped; the last field is the pair's arrival index (0, 1, 2
        // …).
        for (const auto& recording : arrayOf(result, "recordings"))
            for (const auto& release : arrayOf(recording, "releases"))
                if (!textOf(recording, "id").empty() && !textOf(release, "id").empty())
                    found.push_back({textOf(recording, "id"), textOf(release, "id"), score, int(found.size())});
    }
    // Stable, so equal scores keep the service's order: 0.9, 0.95, 0.9 become 0.95 and then the
    // two 0.9s as they came.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    return found;
}

} // namespace sonvale::engine::lookup
