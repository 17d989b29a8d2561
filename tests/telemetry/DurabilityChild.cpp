/*
 * Forks and execs the durability child with its stdout piped back, splitting its output into
 * lines. After each complete line it asks killNow whether to SIGKILL the child. Reading goes on
 * until the pipe closes, then the child is reaped and the signal that ended it is recorded.
 */
#include "tests/telemetry/DurabilityChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonvale::test {

ChildRun runDurabilityChild(const std::vector<std::string>& args,
                            const std::function<bool(size_t reported)>& killNow)
{
    std::vector<char*> argv{const_cast<char*>(SONVALE_DURABILITY_CHILD)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd program, apart from the stdout that dup2
    // makes, so the reader sees end of file once the child is gone.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execv(SONVALE_DURABILITY_CHILD, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ChildRun run;
    std::string pending;
    bool killed = false;
    char buffer[4096];
    // A line may arrive split across reads, so pending keeps the unfinished tail until its newline
    // comes.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            run.reported.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!killed && killNow(run.reported.size())) {
                ::kill(pid, SIGKILL);
                killed = true;
            }
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Stays 0 when the child exited normally, even with a failing exit code.
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

} // namespace sonvale::test
