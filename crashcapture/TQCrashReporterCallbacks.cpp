// Crash path: no allocation, no lock, no stdio.

#include "crashcapture/TQCrashReporterCallbacks.h"

#include "crashcapture/TQCrashThreadState.h"
#include "crashcapture/darwin/ThreadControl.h"

namespace tqcrash::async {

namespace {

constinit crash_handler_context gContext{};
constinit TQCrashReporterCallbacks gCallbacks{0, nullptr, nullptr};

void restoreDefaultActions() {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int signal : kReporterCrashSignals) {
        sigaction(signal, &defaultAction, nullptr);
    }
}

// The client's post-crash callback, with what it is handed.
struct post_crash_call {
    siginfo_t* info;
    ucontext_t* userContext;
};

void runPostCrashCallback(void* data) {
    if (gCallbacks.handleSignal != nullptr) {
        const auto* call = static_cast<const post_crash_call*>(data);
        gCallbacks.handleSignal(call->info, call->userContext, gCallbacks.context);
    }
}

// What the Mach callback writes once it holds the server thread's registers.
struct mach_write {
    const crash_handler_context* context;
    pid_t crashedThread;
    const crash_signal_info* signal;
    const crash_after_report* after;
};

tqcrash_error_t writeWithServerState(tqcrash_async_thread_state* state, void* data) {
    const auto* write = static_cast<const mach_write*>(data);
    return crash_log_write_to_path(write->context, write->crashedThread, state, write->signal, write->after);
}

} // namespace

crash_handler_context& reporter_crash_context() {
    return gContext;
}

TQCrashReporterCallbacks& reporter_crash_callbacks() {
    return gCallbacks;
}

bool signal_crash_callback(int signal, siginfo_t* info, ucontext_t* userContext, void* context,
                           const signal_handler_continuation*) {
    tqcrash_async_thread_state state;
    thread_state_init_from_mcontext(&state, &userContext->uc_mcontext);
    // Only a fault raised by the processor (si_code > 0) has an address; in a sent signal the same
    // bytes hold the sender's process id.
    const std::uint64_t address =
        info->si_code > 0 ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info->si_addr)) : 0;
    const crash_signal_facts facts{signal, info->si_code, address};
    const crash_signal_info signalInfo{&facts, nullptr};
    // The default actions come back only after the write: a second thread crashing meanwhile must
    // reach the writer and wait there, not end the process halfway through the file.
    post_crash_call call{info, userContext};
    const crash_after_report after{runPostCrashCallback, &call};
    crash_log_write_to_path(static_cast<const crash_handler_context*>(context), current_thread_id(), &state,
                            &signalInfo, &after);
    restoreDefaultActions();
    return false;
}

kern_return_t mach_exception_crash_callback(task_t task, thread_t thread, exception_type_t exception,
                                            const mach_exception_data_type_t* codes,
                                            mach_msg_type_number_t codeCount, void* context) {
    const auto* handlerContext = static_cast<const crash_handler_context*>(context);
    if (mach_exception_forward(task, thread, exception, codes, codeCount, &handlerContext->previous_ports) ==
        sonvale::darwin::KERN_SUCCESS) {
        return sonvale::darwin::KERN_SUCCESS;
    }
    crash_signal_facts facts{};
    if (!mach_exception_to_signal(exception, codes, codeCount, &facts)) {
        return sonvale::darwin::KERN_FAILURE;
    }
    // A signal sent from outside (kill -SEGV) is no memory fault: the report gives the sender's
    // code and no address, as in signal mode.
    if (int sentCode = 0; sonvale::darwin::thread_exception_sent_code(static_cast<pid_t>(thread), &sentCode)) {
        facts.code = sentCode;
        facts.address = 0;
    }
    const crash_mach_exception_info machException{static_cast<std::uint32_t>(exception),
                                                  reinterpret_cast<const std::uint64_t*>(codes), codeCount};
    const crash_signal_info signalInfo{&facts, &machException};
    // No machine context goes with an exception: the callback gets an empty one.
    siginfo_t info{};
    info.si_signo = facts.signal;
    info.si_code = facts.code;
    info.si_addr = reinterpret_cast<void*>(static_cast<std::uintptr_t>(facts.address));
    ucontext_t userContext{};
    post_crash_call call{&info, &userContext};
    const crash_after_report after{runPostCrashCallback, &call};
    mach_write write{handlerContext, static_cast<pid_t>(thread), &signalInfo, &after};
    thread_state_capture_current(writeWithServerState, &write);
    return sonvale::darwin::KERN_FAILURE;
}

} // namespace tqcrash::async
