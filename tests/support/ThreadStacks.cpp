#include "tests/support/ThreadStacks.h"

#include <array>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace sonvale::test {

std::string threadStacksOfThisProcess()
{
    // Under Yama's ptrace scope only a process's declared tracer may attach to it, and gdb is our child.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string command = "timeout 60 gdb -nx -batch -p " + std::to_string(::getpid())
                                + " -ex 'thread apply all bt' 2>&1";
    FILE* gdb = ::popen(command.c_str(), "r");
    if (!gdb)
        return {};
    std::string stacks;
    std::array<char, 4096> chunk{};
    while (const size_t got = std::fread(chunk.data(), 1, chunk.size(), gdb))
        stacks.append(chunk.data(), got);
    ::pclose(gdb);
    return stacks;
}

} // namespace sonvale::test
