#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sonvale::test {

// What a run of the durability child (TelemetryDurabilityChild.cpp) reported stored, and the
// signal that ended it.
struct ChildRun {
    std::vector<std::string> reported;
    int signal = 0;
};
// Runs the durability child with `args`. After each log it reports stored, `killNow` is told how
// many it has reported so far and answers whether it is killed (SIGKILL) at once.
ChildRun runDurabilityChild(const std::vector<std::string>& args,
                            const std::function<bool(size_t reported)>& killNow);

} // namespace sonvale::test
