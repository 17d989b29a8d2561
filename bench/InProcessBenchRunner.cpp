/*
 * Supplies the bench's item runner for in-process conversion: only the exact name "in-process"
 * gets one, and any other name is refused.
 */
#include "bench/BenchItemRunner.h"

#include <cstdio>

#include "tests/support/InProcessItemRunner.h"

namespace sonvale::bench {

std::shared_ptr<engine::ItemRunner> benchItemRunner(const std::string& given)
{
    if (given != "in-process") {
        std::fprintf(stderr, "this bench converts in-process; sonvale-convert-bench converts through %s\n", given.c_str());
        // The refusal is a null runner, after the message points to the bench that converts
        // through the named service.
        return nullptr;
    }
    return std::make_shared<engine::InProcessItemRunner>();
}

} // namespace sonvale::bench
