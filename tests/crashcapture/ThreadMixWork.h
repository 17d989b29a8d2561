#pragma once

// The threads of the thread-mix child, built like the application's own code is where frame
// pointers are left out: the main thread's crash and the converter threads' waits go through a
// frame whose call pushes arguments (its FDE records their size with DW_CFA_GNU_args_size) and
// through a shared library without frame pointers.

#include <sys/types.h>

namespace tqcrash::test {

// Starts `converters` threads that wait inside the library for ever, and one that blocks every
// signal and waits in poll(). Their thread ids go to `threads` (room for converters + 1).
void thread_mix_start(int converters, pid_t* threads);

// Writes to address 0 at the bottom of the same chain, on the calling thread.
int thread_mix_crash();

} // namespace tqcrash::test
