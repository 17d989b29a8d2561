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

} // namespace sonvale::test
