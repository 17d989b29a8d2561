#pragma once

#include <cstdint>
#include <string>

namespace sonvale::engine {

// "4 GB", "1.5 MB": a size as a user reads it, in the decimal units the progress window and the
// desktop show sizes in, with a decimal point under every locale.
std::string sizeText(uint64_t bytes);

} // namespace sonvale::engine
