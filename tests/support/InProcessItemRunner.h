#pragma once

#include "engine/ItemRunner.h"

namespace sonvale::engine {

// Runs each item's job on the calling thread, without a conversion-service process: for tests and
// benches that look at the pipeline rather than at process isolation.
class InProcessItemRunner final : public ItemRunner {
public:
    ItemOutcome run(const ItemJob& job, const std::atomic<bool>& stop, const Progress& progress) override;
};

} // namespace sonvale::engine
