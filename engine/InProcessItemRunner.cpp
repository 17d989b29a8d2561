/*
 * Runs one item's conversion on the calling thread while an ActiveConversion built from this
 * runner lives.
 */
#include "engine/ItemConverter.h"
#include "engine/ItemRunner.h"

namespace sonvale::engine {

ItemOutcome InProcessItemRunner::run(const ItemJob& job, const std::atomic<bool>& stop, const Progress& progress)
{
    ActiveConversion active(*this);
    return ItemConverter::run(job, &stop, progress);
}

} // namespace sonvale::engine
