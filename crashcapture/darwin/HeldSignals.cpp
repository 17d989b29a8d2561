// Crash path: no allocation, no lock, no stdio.

#include "crashcapture/darwin/HeldSignals.h"

#include "crashcapture/darwin/MachExceptionDelivery.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace sonvale::darwin {

namespace {

// These signals only end the process. While a report is written, their actions are swapped for
// noteHandler, so they are merely recorded and delivered afterwards.
constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kTerminatingSignalCount = sizeof kTerminatingSignals / sizeof kTerminatingSignals[0];

// One report is written at a time: the actions put aside are those of its writer.
constinit struct sigaction gPutAside[kTerminatingSignalCount]{};
constinit bool gReplaced[kTerminatingSignalCount]{};
constinit std::atomic<bool> gHolding{false};
// One bit per noted signal number.
constinit std::atomic<std::uint64_t> gNoted{0};

// The signal number must be below 64 to fit in the mask. fetch_or lets notes from several handlers
// at once combine without loss.
void note(int signal) {
    gNoted.fetch_or(std::uint64_t{1} << signal);
}

void noteHandler(int signal) {
    note(signal);
}

} // namespace

void held_signals_begin() {
    struct sigaction noting {};
    noting.sa_handler = noteHandler;
    noting.sa_flags = SA_RESTART | SA_ONSTACK;
    sigfillset(&noting.sa_mask);
    for (int i = 0; i < kTerminatingSignalCount; ++i) {
        struct sigaction current {};
        // An action is replaced only if it can be read, is not an ignore, and the swap succeeds.
        // Ignored signals stay ignored, and gReplaced tells held_signals_end which actions to put
        // back.
        gReplaced[i] = sigaction(kTerminatingSignals[i], nullptr, &current) == 0 &&
                       ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_IGN) &&
                       sigaction(kTerminatingSignals[i], &noting, &gPutAside[i]) == 0;
    }
    gHolding.store(true);
}

bool held_signal_defer(int signal, const siginfo_t* info) {
    // Only a fault-type signal that was sent, not one raised by the processor, is deferred. A real
    // fault must take the crash path now, because returning would run the faulting instruction
    // again.
    if (!gHolding.load() || !signal_is_fault_signal(signal) || signal_is_processor_fault(signal, info)) {
        return false;
    }
    note(signal);
    return true;
}

void held_signals_end() {
    gHolding.store(false);
    for (int i = 0; i < kTerminatingSignalCount; ++i) {
        if (gReplaced[i]) {
            sigaction(kTerminatingSignals[i], &gPutAside[i], nullptr);
            gReplaced[i] = false;
        }
    }
    // Each noted signal is sent again once the original actions are back, in ascending number.
    // Several notes of one signal collapse into a single delivery.
    const std::uint64_t noted = gNoted.exchange(0);
    for (int signal = 1; signal < 64; ++signal) {
        if ((noted & (std::uint64_t{1} << signal)) != 0) {
            kill(getpid(), signal);
        }
    }
}

} // namespace sonvale::darwin
