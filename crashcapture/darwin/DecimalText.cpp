/*
 * Writes an unsigned value as decimal digits without allocating: the digits are produced least
 * significant first in a local buffer, then copied out in reverse.
 */
#include "crashcapture/darwin/DecimalText.h"

namespace sonvale::darwin {

std::size_t decimal_text(unsigned value, char* out) {
    char reversed[10];
    std::size_t count = 0;
    // The do-while form makes zero yield the single digit '0'.
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = reversed[count - 1 - i];
    }
    return count;
}

} // namespace sonvale::darwin
