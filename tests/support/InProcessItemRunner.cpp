/*
 * Runs an item's conversion directly in this process, holding an ActiveConversion on this runner
 * while ItemConverter works.
 */
#include "tests/support/InProcessItemRunner.h"

#include "engine/ItemConverter.h"

namespace sonvale::engine {

ItemOutcome InProcessItemRunner::run(const ItemJob& job, const std::atomic<bool>& stop, const Progress& progress)
{
    ActiveConversion active(*this);
    return ItemConverter::run(job, &stop, progress);
}

} // namespace sonvale::engine
