/*
 * Tests the signal handler. Registering a signal installs crash_signal_entry with SA_SIGINFO and
 * SA_ONSTACK, keeps the action found there before in the previous_actions list, and adds a node to
 * signal_callbacks for each registration. Callbacks run newest first and pass control on through a
 * continuation. A signal that nothing handles, or that the earlier action would have ended the
 * process for, must end the process; these cases run in forked children. Registration also gives
 * threads an alternate signal stack. SetUp resets the handlers so that nodes from one test are not
 * counted in the next.
 */
#include "ChildProcess.h"
#include "crashcapture/TQCrashSignalHandler.h"
#include "crashcapture/TQCrashThreadSignalStack.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace tqcrash {
namespace {

using async::signal_handler_continuation;

// The walk starts with next(nullptr) and is bracketed by set_reading(true) and set_reading(false).
template <typename List>
int countNodes(const List& list) {
    int count = 0;
    list.set_reading(true);
    for (auto* node = list.next(nullptr); node != nullptr; node = list.next(node)) {
        ++count;
    }
    list.set_reading(false);
    return count;
}

class TQCrashSignalHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { TQCrashSignalHandler::resetHandlers(); }

    // Runs `body` in a forked child and tells how that child ended; a child that survives exits 0.
    static test::ChildEnd inChild(void (*body)()) {
        const pid_t child = fork();
        if (child == 0) {
            body();
            _exit(0);
        }
        // A child still running after 30 seconds fails the expectation and yields a
        // default-constructed ChildEnd.
        const auto end = test::waitForChild(child, std::chrono::seconds(30));
        EXPECT_TRUE(end.has_value()) << "the child hung";
        return end.value_or(test::ChildEnd{});
    }

    static bool registerSignal(int signal) {
        return TQCrashSignalHandler::sharedHandler().registerHandlerWithSignalError(signal, nullptr);
    }

    static bool registerCallback(int signal, async::signal_callback callback, void* context = nullptr) {
        return TQCrashSignalHandler::sharedHandler().registerHandlerForSignalCallbackContextError(
            signal, callback, context, nullptr);
    }
};

TEST_F(TQCrashSignalHandlerTest, RegisteringTwiceInstallsOnceButAddsTwoForwarders) {
    // Registering twice installs the entry once and keeps one previous action, but adds two
    // callback nodes.
    ASSERT_TRUE(registerSignal(SIGUSR1));
    ASSERT_TRUE(registerSignal(SIGUSR1));
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGUSR1, nullptr, &now), 0);
    EXPECT_EQ(now.sa_sigaction, async::crash_signal_entry);
    EXPECT_EQ(now.sa_flags & (SA_SIGINFO | SA_ONSTACK), SA_SIGINFO | SA_ONSTACK);
    EXPECT_EQ(countNodes(async::previous_actions()), 1);
    EXPECT_EQ(countNodes(async::signal_callbacks()), 2);
}

std::atomic<int> gPlainCalls{0};
std::atomic<int> gInfoCalls{0};
void plainHandler(int) { ++gPlainCalls; }
void infoHandler(int, siginfo_t*, void*) { ++gInfoCalls; }

TEST_F(TQCrashSignalHandlerTest, ForwardsToTheActionInstalledBefore) {
    struct sigaction before {};
    sigemptyset(&before.sa_mask);
    before.sa_handler = plainHandler;
    ASSERT_EQ(sigaction(SIGUSR1, &before, nullptr), 0);
    // The same sigaction struct is reused, so its empty sa_mask carries over to SIGUSR2 and
    // SIGHUP.
    before.sa_flags = SA_SIGINFO;
    before.sa_sigaction = infoHandler;
    ASSERT_EQ(sigaction(SIGUSR2, &before, nullptr), 0);
    before.sa_flags = 0;
    before.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGHUP, &before, nullptr), 0);

    // Each signal is registered on top of its earlier action and then raised in this thread.
    for (int signal : {SIGUSR1, SIGUSR2, SIGHUP}) {
        ASSERT_TRUE(registerSignal(signal));
        raise(signal);
    }
    // The plain handler and the SA_SIGINFO handler each ran exactly once, each called the way it
    // was installed.
    EXPECT_EQ(gPlainCalls.load(), 1);
    EXPECT_EQ(gInfoCalls.load(), 1);
    // Still here: the ignored SIGHUP counted as handled.
}

TEST_F(TQCrashSignalHandlerTest, ReRaisesWhatTheDefaultActionWouldHaveEnded) {
    const test::ChildEnd end = inChild([] {
        // SIG_DFL terminates on SIGUSR1, so the entry re-raises the signal and the child must end
        // by SIGUSR1.
        signal(SIGUSR1, SIG_DFL);
        registerSignal(SIGUSR1);
        raise(SIGUSR1);
    });
    EXPECT_TRUE(end.signaled);
    EXPECT_EQ(end.signal, SIGUSR1);
}

TEST_F(TQCrashSignalHandlerTest, AFaultWhoseEarlierActionIgnoredItEndsTheProcessInsteadOfComingBack) {
    const test::ChildEnd end = inChild([] {
        // Ignoring is no handling for a fault: returning would run the faulting read again.
        signal(SIGSEGV, SIG_IGN);
        registerSignal(SIGSEGV);
        // This x86 instruction reads address 0 into eax.
        __asm__ volatile("movl 0, %%eax" ::: "eax", "memory");
    });
    EXPECT_TRUE(end.signaled) << "the fault was taken as handled and ran again";
    EXPECT_EQ(end.signal, SIGSEGV);
}

std::vector<int> gCallOrder;

// first records its call and then asks the continuation to run the next callback; its result is
// that callback's result.
bool first(int, siginfo_t*, ucontext_t*, void*, const signal_handler_continuation* next) {
    gCallOrder.push_back(1);
    return next != nullptr && (*next)(SIGUSR1, nullptr, nullptr);
}

bool second(int, siginfo_t*, ucontext_t*, void*, const signal_handler_continuation*) {
    gCallOrder.push_back(2);
    return true;
}

TEST_F(TQCrashSignalHandlerTest, RunsTheNewestCallbackFirstAndContinuesOnRequest) {
    // second is registered first, so first, the newest, runs before it.
    ASSERT_TRUE(registerCallback(SIGUSR1, second));
    ASSERT_TRUE(registerCallback(SIGUSR1, first));
    raise(SIGUSR1);
    EXPECT_EQ(gCallOrder, (std::vector<int>{1, 2}));
}

// Declines the signal without changing the installed action.
bool declineWithoutReset(int, siginfo_t*, ucontext_t*, void*, const signal_handler_continuation*) {
    return false;
}

// A fault that no callback handles must end the process, not return to the faulting instruction
// and come back to the handler for ever.
TEST_F(TQCrashSignalHandlerTest, AnUnhandledFaultEndsTheProcess) {
    const test::ChildEnd end = inChild([] {
        signal(SIGSEGV, SIG_DFL);
        registerCallback(SIGSEGV, declineWithoutReset);
        __asm__ volatile("movl 0, %%eax" ::: "eax", "memory"); // a read of address 0
    });
    EXPECT_TRUE(end.signaled);
    EXPECT_EQ(end.signal, SIGSEGV);
}

TEST_F(TQCrashSignalHandlerTest, ResetHandlersLeavesTheEntryWhichThenReRaises) {
    const test::ChildEnd end = inChild([] {
        // After the reset the entry stays installed but the forwarder to SIG_IGN is gone, so the
        // entry re-raises and SIGUSR2 ends the child.
        signal(SIGUSR2, SIG_IGN);
        registerSignal(SIGUSR2);
        TQCrashSignalHandler::resetHandlers();
        raise(SIGUSR2);
    });
    EXPECT_TRUE(end.signaled) << "no forwarder is left to find the ignoring action";
    EXPECT_EQ(end.signal, SIGUSR2);
}

TEST_F(TQCrashSignalHandlerTest, AFailedSigactionIsReportedAndDoesNotBlockTheNext) {
    TQCrashReporterError error;
    // SIGKILL cannot be caught, so sigaction fails with EINVAL.
    EXPECT_FALSE(TQCrashSignalHandler::sharedHandler().registerHandlerWithSignalError(SIGKILL, &error));
    EXPECT_EQ(error.code, TQCrashReporterErrorCode::OperatingSystem);
    EXPECT_EQ(error.description, "Failed to register signal handler");
    EXPECT_EQ(error.underlying, (TQCrashUnderlyingError{TQCrashUnderlyingError::Domain::Posix, EINVAL}));
    // A failed install leaves no previous action recorded, and the next registration still
    // succeeds.
    EXPECT_EQ(countNodes(async::previous_actions()), 0);
    EXPECT_TRUE(registerSignal(SIGUSR1));
}

stack_t currentSignalStack() {
    stack_t stack{};
    sigaltstack(nullptr, &stack);
    return stack;
}

// One the thread can take a signal on: ours. Under AddressSanitizer every thread starts with one of
// the runtime's, of the runtime's size, which is left alone.
void expectASignalStack(const stack_t& stack) {
    EXPECT_EQ(stack.ss_flags & SS_DISABLE, 0);
    // Under AddressSanitizer the thread's stack is the runtime's own, so only its presence is
    // checked, not its size.
    if (!sonvale::test::kUnderAddressSanitizer) {
        EXPECT_EQ(stack.ss_size, TQCrashThreadSignalStack::kSize);
    }
}

TEST_F(TQCrashSignalHandlerTest, GivesEveryNewThreadASignalStackOfItsOwn) {
    ASSERT_TRUE(registerSignal(SIGUSR1));
    // The registering thread gets its own alternate signal stack during the registration.
    EXPECT_EQ(currentSignalStack().ss_flags & SS_DISABLE, 0) << "the registering thread has one";

    stack_t first{};
    stack_t second{};
    std::thread([&] { first = currentSignalStack(); }).join();
    std::thread([&] { second = currentSignalStack(); }).join();
    expectASignalStack(first);
    expectASignalStack(second);
    // A new thread's stack must differ from the registering thread's.
    EXPECT_NE(first.ss_sp, currentSignalStack().ss_sp);
}

TEST_F(TQCrashSignalHandlerTest, GivesThreadsThatAlreadyRunASignalStackToo) {
    std::atomic<bool> registered{false};
    stack_t seen{};
    std::thread running([&] {
        // This thread starts before the registration and reads its stack only afterwards.
        while (!registered.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seen = currentSignalStack();
    });
    ASSERT_TRUE(registerSignal(SIGUSR1));
    registered = true;
    running.join();
    expectASignalStack(seen);
}

TEST_F(TQCrashSignalHandlerTest, LeavesAThreadsOwnSignalStackAlone) {
    std::thread([] {
        static char own[65536];
        stack_t mine{};
        mine.ss_sp = own;
        mine.ss_size = sizeof own;
        ASSERT_EQ(sigaltstack(&mine, nullptr), 0);
        // An alternate stack the thread set itself is kept: the call returns 0 and the stack
        // pointer stays own.
        EXPECT_EQ(TQCrashThreadSignalStack::installForCurrentThread(), 0);
        EXPECT_EQ(currentSignalStack().ss_sp, own);
        // The thread's own stack is disabled before the thread exits.
        mine.ss_flags = SS_DISABLE;
        sigaltstack(&mine, nullptr);
    }).join();
}

} // namespace
} // namespace tqcrash
