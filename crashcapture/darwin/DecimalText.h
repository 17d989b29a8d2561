#pragma once

// Numbers as decimal text where nothing may be allocated: file names and report texts built on the
// crash path. Safe in a signal handler.

#include <cstddef>

namespace sonvale::darwin {

// Writes the digits of `value` to `out` (room for 10), without a terminator; returns their count.
std::size_t decimal_text(unsigned value, char* out);

} // namespace sonvale::darwin
