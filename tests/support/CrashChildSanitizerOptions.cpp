// The faults of the programs that tests crash on purpose are the crash engine's to report. Under
// AddressSanitizer the runtime would install fault handlers of its own before the engine's, and
// the engine hands on to the handler it found what it does not deal with: the runtime's would then
// end the child by abort() instead of by the fault's own signal.

#include "tests/support/Sanitizers.h"

#if defined(SONVALE_UNDER_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options() {
    return sonvale::test::kFaultsToTheCrashEngine;
}
#endif
