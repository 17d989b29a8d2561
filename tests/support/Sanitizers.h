#pragma once

// Whether this build runs under AddressSanitizer, for the few tests whose ground its runtime
// changes (it owns the allocator, the shadow ranges of the address space and a signal stack of
// every thread).
#if defined(__SANITIZE_ADDRESS__)
#define SONVALE_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SONVALE_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace sonvale::test {

#if defined(SONVALE_UNDER_ADDRESS_SANITIZER)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// AddressSanitizer's options that leave a process's faults to its crash engine, as in a release:
// the runtime's own handlers would come first and end it by abort().
inline constexpr const char* kFaultsToTheCrashEngine = "handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0";

} // namespace sonvale::test
