/*
 * Creates one process-wide mutex on the first call and returns it locked.
 */
#include "engine/TagLibLock.h"

namespace sonvale::engine {

std::unique_lock<std::mutex> lockTagLib()
{
    static std::mutex mutex;
    return std::unique_lock(mutex);
}

} // namespace sonvale::engine
