#include "engine/AllocationFailures.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// The C library's own allocator, under the names it keeps for allocators that wrap it.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace sonvale::engine {
namespace {

std::atomic<bool> failed{false};

void* noted(void* pointer, size_t size)
{
    if (pointer == nullptr && size != 0 && !failed.exchange(true)) {
        // No allocation here: this runs where allocating just failed.
        static const char kLine[] = "memory-bound\n";
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
    }
    return pointer;
}

} // namespace

bool AllocationFailures::any()
{
    return failed.load();
}

void AllocationFailures::reset()
{
    failed.store(false);
}

} // namespace sonvale::engine

// A sanitizer brings its own allocator, and with it no bound is set.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
using sonvale::engine::noted;

extern "C" {

void* malloc(size_t size)
{
    return noted(__libc_malloc(size), size);
}

void* calloc(size_t count, size_t size)
{
    return noted(__libc_calloc(count, size), count * size);
}

void* realloc(void* pointer, size_t size)
{
    return noted(__libc_realloc(pointer, size), size);
}

void* memalign(size_t alignment, size_t size)
{
    return noted(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return noted(__libc_memalign(alignment, size), size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = noted(__libc_memalign(alignment, size), size);
    if (pointer == nullptr && size != 0)
        return ENOMEM;
    *out = pointer;
    return 0;
}

} // extern "C"
#endif
