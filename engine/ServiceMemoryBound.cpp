/*
 * Bounds the calling process's data memory with RLIMIT_DATA, reads that bound back, and words an
 * item's failure as the bound itself; builds where a sanitizer reserves shadow memory set no
 * bound.
 */
#include "engine/ServiceMemoryBound.h"

#include <sys/resource.h>

#include "engine/SizeText.h"

namespace sonvale::engine {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowReserved = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kShadowReserved = true;
#else
constexpr bool kShadowReserved = false;
#endif
#else
constexpr bool kShadowReserved = false;
#endif

} // namespace

void ServiceMemoryBound::apply(uint64_t bytes)
{
    if (bytes == 0 || kShadowReserved)
        return;
    // Soft and hard limits are both set to `bytes`, so an unprivileged service cannot raise its
    // own bound later; a failing setrlimit is not reported.
    const rlimit bound{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_DATA, &bound);
}

uint64_t ServiceMemoryBound::current()
{
    rlimit bound{};
    // An unlimited bound is reported as 0, as is a failed query, matching the 0 that apply takes
    // for none.
    if (getrlimit(RLIMIT_DATA, &bound) != 0 || bound.rlim_cur == RLIM_INFINITY)
        return 0;
    return uint64_t(bound.rlim_cur);
}

Status ServiceMemoryBound::explain(Status failure, uint64_t bytes, bool allocationFailed)
{
    // The failure's own text is replaced only when the item did fail, a bound was set and an
    // allocation failed; otherwise the status passes through unchanged.
    return bytes != 0 && allocationFailed && !failure ? Status::failure(words(bytes)) : failure;
}

std::string ServiceMemoryBound::words(uint64_t bytes)
{
    return "the conversion ran out of its memory bound (" + sizeText(bytes) + ")";
}

} // namespace sonvale::engine
