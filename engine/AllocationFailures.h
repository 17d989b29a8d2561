#pragma once

namespace sonvale::engine {

// Whether an allocation of the conversion service has failed since the last reset: under its
// memory bound (ServiceMemoryBound) that is the bound, whichever library asked and whatever it
// made of the failure (FFmpeg's readers often call it damaged data). The service executable alone
// watches its allocations; the first failure is also said on standard output ("memory-bound"), so
// that a service that then crashes is told apart from one that crashed on its own.
class AllocationFailures final {
public:
    static bool any();
    static void reset();
};

} // namespace sonvale::engine
