/*
 * Builds the Cover Art Archive index address of a release and picks a front-cover address from its
 * JSON answer. Both pickers parse the answer and take the first image flagged front through
 * frontOf. They then walk kThumbnails: frontImage goes upward for the smallest size that reaches
 * the limit and falls back to the full image, while largestFrontThumbnail goes downward for the
 * biggest size present.
 */
#include "engine/lookup/CoverArtIndex.h"

#include <iterator>
#include <utility>

#include "engine/lookup/JsonText.h"
#include "platform/system/PercentEncoding.h"

namespace sonvale::engine::lookup {

std::string CoverArtIndex::url(const std::string& base, const std::string& releaseId)
{
    return base + "/release/" + percentEncodeQueryValue(releaseId);
}

namespace {

// The first image marked front, or null.
const nlohmann::json* frontOf(const nlohmann::json& index)
{
    for (const auto& image : arrayOf(index, "images"))
        if (boolOf(image, "front"))
            return &image;
    return nullptr;
}

// Thumbnail sizes, smallest first; older entries name only "small" (250) and "large" (500).
constexpr std::pair<const char*, const char*> kThumbnails[] = {{"250", "small"}, {"500", "large"}, {"1200", nullptr}};

std::string thumbnail(const nlohmann::json& front, const std::pair<const char*, const char*>& size)
{
    const auto it = front.find("thumbnails");
    if (it == front.end())
        return {};
    std::string address = textOf(*it, size.first);
    // The legacy name is read only when the numeric key is missing or is not a string.
    return address.empty() && size.second ? textOf(*it, size.second) : address;
}

} // namespace

std::string CoverArtIndex::frontImage(const std::string& answer, int maxSize)
{
    const nlohmann::json parsed = parseJson(answer);
    const nlohmann::json* front = frontOf(parsed);
    if (!front)
        return {};
    // With maxSize 400, 250 is skipped and 500 is tried, then 1200, then the original. With 2000
    // no thumbnail qualifies, so the original is returned.
    if (maxSize > 0)
        for (const auto& size : kThumbnails)
            if (std::atoi(size.first) >= maxSize)
                if (std::string address = thumbnail(*front, size); !address.empty())
                    return address;
    // Empty when "image" is missing or is not a string.
    return textOf(*front, "image");
}

std::string CoverArtIndex::largestFrontThumbnail(const std::string& answer)
{
    const nlohmann::json parsed = parseJson(answer);
    const nlohmann::json* front = frontOf(parsed);
    if (front)
        for (auto size = std::rbegin(kThumbnails); size != std::rend(kThumbnails); ++size)
            if (std::string address = thumbnail(*front, *size); !address.empty())
                return address;
    // There is no front image, or none of its three thumbnail sizes is present.
    return {};
}

} // namespace sonvale::engine::lookup
