/*
 * Builds the cover-art address of a release and reads the front image's address from the JSON
 * answer, which yields an empty string when nothing fits.
 */
#include "platform/engine/lookup/CoverArtIndex.h"

#include "platform/engine/lookup/JsonText.h"
#include "platform/system/PercentEncoding.h"

namespace sonvale::engine::lookup {

std::string CoverArtIndex::url(const std::string& base, const std::string& releaseId)
{
    return base + "/release/" + percentEncodeQueryValue(releaseId);
}

std::string CoverArtIndex::frontImage(const std::string& answer, int maxSize)
{
    const nlohmann::json parsed = parseJson(answer);
    for (const auto& image : arrayOf(parsed, "images")) {
        if (!boolOf(image, "front"))
            continue;
        // Sizes are tried from the smallest up, so maxSize 400 picks the 500 thumbnail; at 0,
        // above 1200 or without thumbnails, the full image is used.
        if (maxSize > 0 && image.contains("thumbnails"))
            for (const char* size : {"250", "500", "1200"})
                if (std::atoi(size) >= maxSize && !textOf(image["thumbnails"], size).empty())
                    return textOf(image["thumbnails"], size);
        return textOf(image, "image");
    }
    return {};
}

} // namespace sonvale::engine::lookup
