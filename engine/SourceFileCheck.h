#pragma once

#include <string>

namespace sonvale::engine {

// Whether a source can be read as a file, checked before anything reads it: a named pipe or device
// would block a reader or never end, and a file of the kernel's (/proc/self/mem) looks empty but
// cannot be read at all. The file is opened without blocking and judged by what was opened, so a
// source swapped for a pipe after the batch was gathered is refused at once, in words.
class SourceFileCheck final {
public:
    // Why `path` cannot be read; empty when it can, or when it is missing or cannot be opened (the
    // reader says why).
    static std::string problemOf(const std::string& path);
};

} // namespace sonvale::engine
