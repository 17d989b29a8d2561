/*
 * Writes a byte count in steps of 1000 up to TB: 2000 gives 2 kB, and 1610612736 gives 1.6 GB.
 */
#include "engine/SizeText.h"

#include "platform/system/AsciiNumbers.h"

namespace sonvale::engine {

std::string sizeText(uint64_t bytes)
{
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    return ascii::fixedText(value, value == double(uint64_t(value)) ? 0 : 1) + " " + units[unit];
}

} // namespace sonvale::engine
