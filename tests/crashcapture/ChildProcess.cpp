/*
 * Runs a program as a child process and waits for it with a deadline. waitForChild polls every 5
 * ms until the deadline passes; then it kills the child with SIGKILL, reaps it and returns
 * nullopt. runChild is startChild followed by waitForChild.
 */
#include "ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace tqcrash::test {

std::optional<ChildEnd> waitForChild(pid_t child, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            ChildEnd end;
            end.signaled = WIFSIGNALED(status);
            end.signal = end.signaled ? WTERMSIG(status) : 0;
            end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
            return end;
        }
        // A waitpid error also ends the wait, so the loop cannot spin until the deadline on a bad
        // pid.
        if (ended < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // This blocking wait reaps the killed child, so no zombie stays behind.
            waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

pid_t startChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn takes argv[0] as a path and does not search PATH.
    return posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? child : -1;
}

std::optional<ChildEnd> runChild(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    const pid_t child = startChild(arguments);
    if (child < 0) {
        return std::nullopt;
    }
    return waitForChild(child, limit);
}

} // namespace tqcrash::test
