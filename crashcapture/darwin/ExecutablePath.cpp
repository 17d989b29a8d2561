/*
 * Emulates the Darwin executable-path call by reading the /proc/self/exe link. A caller can first
 * pass a null buffer to learn the size, then call again with a buffer of that size.
 */
#include "crashcapture/darwin/ExecutablePath.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace sonvale::darwin {

int NSGetExecutablePath(char* buffer, std::uint32_t* size) {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink writes no terminator. A result that fills the whole buffer may be truncated, so it
    // is treated like a failure and gives an empty path.
    if (length < 0 || length >= static_cast<ssize_t>(sizeof path)) {
        length = 0; // unknown: an empty path
    }
    const auto needed = static_cast<std::uint32_t>(length + 1);
    // Both a null buffer and a short one only report the needed size, which includes the
    // terminator.
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return -1;
    }
    std::memcpy(buffer, path, static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return 0;
}

} // namespace sonvale::darwin
