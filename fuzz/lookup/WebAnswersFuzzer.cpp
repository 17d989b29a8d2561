// libFuzzer target: the answers of the web tag services come from the network. The first byte
// picks the reader (search, release, cover index, fingerprint lookup), the rest is the answer.
#include "engine/lookup/AcoustIdAnswer.h"
#include "engine/lookup/CoverArtIndex.h"
#include "engine/lookup/MusicBrainzRelease.h"
#include "engine/lookup/MusicBrainzSearch.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sonvale::engine::lookup;
    if (size == 0)
        return 0;
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        (void)MusicBrainzSearch::bestChoice(answer, {"Artist", "Title", "Album", 3});
        (void)MusicBrainzSearch::bestChoice(answer, {"Artist", "", "Album", 3});
        break;
    case 1:
        (void)MusicBrainzRelease::trackFields(answer, "r");
        break;
    case 2:
        (void)CoverArtIndex::frontImage(answer, 500);
        (void)CoverArtIndex::largestFrontThumbnail(answer);
        break;
    default:
        (void)AcoustIdAnswer::choices(answer);
        break;
    }
    return 0;
}
