// A child with the thread mix of the application: the main thread, converter threads waiting
// inside a library without frame pointers, and a thread that blocks every signal, parked in
// poll(). Once each thread sits in its system call, the main thread writes to address 0 through a
// frame whose call pushed arguments.
//
//   tqcrash_thread_mix_child BASE signal|mach
//
// When the report is written the post-crash callback writes the id of the thread it runs on to
// standard output as one line, and the process waits there, as the report left it, until killed:
// the test takes a core of it then.

#include "CrashChildPaths.h"
#include "ThreadMixWork.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kConverters = 3;

// True once the thread sits in a system call ("running" while it is not in the kernel).
bool parkedInSystemCall(pid_t thread) {
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/syscall";
    char text[32] = {};
    const int fd = open(path.c_str(), O_RDONLY);
    const bool read = fd >= 0 && ::read(fd, text, sizeof text - 1) > 0;
    if (fd >= 0) {
        close(fd);
    }
    return read && std::strncmp(text, "running", 7) != 0 && text[0] != '-';
}

void announceAndWait(siginfo_t*, ucontext_t*, void*) {
    char line[16];
    const int length = std::snprintf(line, sizeof line, "%d\n", static_cast<int>(gettid()));
    (void)!write(STDOUT_FILENO, line, static_cast<std::size_t>(length));
    for (;;) {
        pause();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tqcrash_thread_mix_child BASE signal|mach\n", stderr);
        return 2;
    }
    tqcrash::TQCrashReporter reporter = tqcrash::test::makeChildReporter(argv[1], std::strcmp(argv[2], "mach") == 0);
    const tqcrash::TQCrashReporterCallbacks callbacks{0, nullptr, announceAndWait};
    reporter.setCrashCallbacks(&callbacks);
    if (!reporter.enableCrashReporterAndReturnError(nullptr)) {
        return 3;
    }
    pid_t threads[kConverters + 1];
    tqcrash::test::thread_mix_start(kConverters, threads);
    for (pid_t thread : threads) {
        while (!parkedInSystemCall(thread)) {
            usleep(1000);
        }
    }
    return tqcrash::test::thread_mix_crash();
}
