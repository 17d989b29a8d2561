#pragma once

#include <string>

namespace sonvale::test {

// Every thread's stack in this process as gdb walks it, for a test that gave up waiting: where a
// conversion stands still says more than that it did. Empty when gdb is missing or may not attach.
std::string threadStacksOfThisProcess();

} // namespace sonvale::test
