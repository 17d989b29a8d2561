/*
 * Reads named sysctl values: a string into a buffer from std::malloc that the caller must
 * std::free, or an int32 into the caller's slot. A string is sized by a first call, then fetched
 * by a second call into a buffer of exactly that size.
 */
#include "crashcapture/TQCrashSysctl.h"

#include "crashcapture/darwin/Sysctl.h"

#include <cerrno>
#include <cstdlib>

namespace tqcrash {

char* sysctl_string_copy(const char* name) {
    for (;;) {
        std::size_t size = 0;
        if (sonvale::darwin::sysctlbyname(name, nullptr, &size) != 0) {
            return nullptr;
        }
        auto* text = static_cast<char*>(std::malloc(size));
        if (text == nullptr) {
            return nullptr;
        }
        if (sonvale::darwin::sysctlbyname(name, text, &size) == 0) {
            return text;
        }
        // errno is saved around std::free so that a caller given nullptr still sees the error of
        // the sysctl call.
        const int error = errno;
        std::free(text);
        errno = error;
        if (error != ENOMEM) { // ENOMEM: the value grew between the two calls; ask again
            return nullptr;
        }
    }
}

bool sysctl_int_read(const char* name, std::int32_t* value) {
    std::size_t size = sizeof *value;
    // This succeeds only when exactly sizeof(int32) bytes came back, so a value of another width
    // counts as a failure.
    return sonvale::darwin::sysctlbyname(name, value, &size) == 0 && size == sizeof *value;
}

} // namespace tqcrash
