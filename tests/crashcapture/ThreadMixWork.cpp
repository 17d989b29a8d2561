#include "ThreadMixWork.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

extern "C" int thread_mix_library_call(int (*inner)(void*), void* context);

namespace tqcrash::test {

namespace {

volatile int gSink = 0;

// Leaving a frame that holds one runs its destructor: the frame gets a landing pad, and with it
// an FDE that follows every argument push.
struct Cleanup {
    ~Cleanup() { gSink = gSink + 1; }
};

[[gnu::noipa]] int tenArguments(int a, int b, int c, int d, int e, int f, int g, int h, int (*inner)(void*),
                                void* context) {
    gSink = a + b + c + d + e + f + g + h;
    const int result = thread_mix_library_call(inner, context);
    return result + gSink;
}

// Four of the ten arguments go on the stack: the call site's DW_CFA_GNU_args_size says 32.
[[gnu::noipa]] int withPushedArguments(int (*inner)(void*), void* context) {
    Cleanup cleanup;
    return tenArguments(gSink, 2, 3, 4, 5, 6, 7, 8, inner, context) + 1;
}

// Each converter waits on a mutex and condition of its own: none is ever seen waiting for the
// mutex, a place it would leave as soon as another let go of it.
[[gnu::noipa]] int waitForEver(void*) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
    return 0;
}

[[gnu::noipa]] int writeToAddressZero(void*) {
    __asm__ volatile("movl $1, 0" ::: "memory");
    return 0;
}

struct Started {
    std::atomic<pid_t>* id;
    int fd; // the signal-blocking thread's pipe
};

void* converter(void* argument) {
    static_cast<std::atomic<pid_t>*>(argument)->store(gettid());
    withPushedArguments(waitForEver, nullptr);
    return nullptr;
}

[[gnu::noipa]] void pollForEver(int fd) {
    pollfd watched{fd, POLLIN, 0};
    for (;;) {
        poll(&watched, 1, -1); // nobody writes to the pipe
    }
}

// Like an event library's worker thread: every signal blocked, parked in poll().
void* signalBlocker(void* argument) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    const auto* started = static_cast<const Started*>(argument);
    started->id->store(gettid());
    pollForEver(started->fd);
    return nullptr;
}

} // namespace

void thread_mix_start(int converters, pid_t* threads) {
    static std::atomic<pid_t> ids[64];
    static int fds[2];
    static Started blocker;
    pthread_t thread;
    for (int i = 0; i < converters; ++i) {
        pthread_create(&thread, nullptr, converter, &ids[i]);
    }
    if (pipe(fds) == 0) {
        blocker = {&ids[converters], fds[0]};
        pthread_create(&thread, nullptr, signalBlocker, &blocker);
    }
    for (int i = 0; i <= converters; ++i) {
        while ((threads[i] = ids[i].load()) == 0) {
            sched_yield();
        }
    }
}

int thread_mix_crash() {
    return withPushedArguments(writeToAddressZero, nullptr);
}

} // namespace tqcrash::test
