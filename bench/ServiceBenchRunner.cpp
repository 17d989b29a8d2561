/*
 * Supplies the bench's item runner that converts through the conversion service the given text
 * names; "in-process" is the one name refused, with null.
 */
#include "bench/BenchItemRunner.h"

#include <cstdio>

#include "engine/ServiceItemRunner.h"

namespace sonvale::bench {

std::shared_ptr<engine::ItemRunner> benchItemRunner(const std::string& given)
{
    if (given == "in-process") {
        std::fprintf(stderr, "this bench converts through a conversion service; sonvale-convert-bench-in-process converts in-process\n");
        return nullptr;
    }
    // Any other text, including an empty one, is passed to the service runner as it stands.
    return std::make_shared<engine::ServiceItemRunner>(given);
}

} // namespace sonvale::bench
