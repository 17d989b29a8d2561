#pragma once

#include <string>

namespace sonvale {

// What a system error number means for the user, in the words of a status line ("the disk is
// full", "no permission"), for the errors a file or a download meets; others get the system's own
// text. Any thread.
std::string errnoInWords(int error);

} // namespace sonvale
