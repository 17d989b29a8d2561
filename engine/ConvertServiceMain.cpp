// sonvale-convert-service: the conversion-service host. Started once by the application with a
// socket as its standard input; forks the service processes (see ServiceForkServer). A service
// reads item jobs from standard input, one JSON text a line, and converts them one after another:
// for each it reports "progress <item status> <fraction>" lines (a few a second) and finally "outcome <json>" on
// standard output. It ends when its input closes. The application kills a service to stop its
// item; a crash in one fails only the item it was converting. Each service runs under a memory
// bound (ServiceMemoryBound); an item that meets it fails saying so.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <cstdlib>
#include <new>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

#include "engine/AllocationFailures.h"
#include "engine/ItemConverter.h"
#include "engine/ServiceForkServer.h"
#include "engine/ServiceMemoryBound.h"
#include "platform/system/AsciiNumbers.h"

using sonvale::engine::AllocationFailures;
using sonvale::engine::ItemConverter;
using sonvale::engine::ItemJob;
using sonvale::engine::ItemOutcome;
using sonvale::engine::ItemStage;
using sonvale::engine::ServiceMemoryBound;

namespace {

// The window redraws a few times a second; each report wakes a thread of the application, so more
// would cost the conversion and show nothing.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

ItemOutcome convert(const std::string& text)
{
    ItemJob job;
    ItemOutcome outcome;
    if (sonvale::Status parsed = ItemJob::fromJson(text, job); !parsed) {
        outcome.status = parsed;
        return outcome;
    }
    std::optional<ItemStage> lastPass;
    auto lastReport = std::chrono::steady_clock::time_point();
    const auto report = [&](ItemStage pass, double fraction) {
        const auto now = std::chrono::steady_clock::now();
        if (pass == lastPass && now - lastReport < kProgressInterval)
            return;
        lastPass = pass;
        lastReport = now;
        std::printf("progress %d %s\n", int(pass), sonvale::ascii::fixedText(fraction, 3).c_str());
        std::fflush(stdout);
    };
    AllocationFailures::reset();
    try {
        outcome = ItemConverter::run(job, nullptr, report);
    } catch (const std::bad_alloc&) {
        outcome = ItemOutcome{};
        outcome.status = sonvale::Status::failure("out of memory");
    }
    outcome.status = ServiceMemoryBound::explain(std::move(outcome.status), ServiceMemoryBound::current(),
                                                 AllocationFailures::any());
    return outcome;
}

int serveItems()
{
    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty())
            continue;
        std::printf("outcome %s\n", convert(line).toJson().c_str());
        std::fflush(stdout);
    }
    return 0;
}

// "--memory-bound=<bytes>": the bound of each service (0: none); without it, the default.
uint64_t memoryBoundOf(int argc, char** argv)
{
    const std::string_view option = "--memory-bound=";
    for (int i = 1; i < argc; ++i)
        if (std::string_view arg = argv[i]; arg.starts_with(option))
            return std::strtoull(argv[i] + option.size(), nullptr, 10);
    return ServiceMemoryBound::kDefaultBytes;
}

} // namespace

int main(int argc, char** argv)
{
    // Never outlive the application that started us.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The libraries are bound (the application asked for it, see ServiceHost): nothing started
    // from here needs to be.
    unsetenv("LD_BIND_NOW");
    // A service converts item after item: what one item freed is kept for the next, instead of
    // going back to the system and being faulted in and cleared again. The services forked from
    // here inherit the setting.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    const int code = sonvale::engine::ServiceForkServer(STDIN_FILENO, serveItems, memoryBoundOf(argc, argv)).serve();
    // The application waits for this exit, and the hundred libraries' own destructors have nothing
    // to save: end without running them.
    _exit(code);
}
