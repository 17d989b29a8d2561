// Time from exec to an idle main window: the application is started offscreen in a fresh home, and
// the main thread's run time is sampled every millisecond until it has not changed for 0.4 s. The
// start-up time is the moment it last changed. Prints one line:
//
//   wall S  main-cpu S  cpu S
//
// wall is exec to the last change, main-cpu the main thread's processor time until then, cpu the
// whole process's (every thread) at the same moment.
//
//   sonvale-start-up SONVALE [QUIET_MS]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds the main thread has run, or -1 once it is gone.
long long mainThreadRunTime(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    stat >> ns;
    return stat ? ns : -1;
}

// Seconds of processor time of every thread of the process, from its stat line.
double processCpuTime(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    std::vector<std::string> fields;
    std::size_t at = end + 2;
    while (at < line.size()) {
        const std::size_t space = line.find(' ', at);
        fields.push_back(line.substr(at, space - at));
        at = space == std::string::npos ? line.size() : space + 1;
    }
    // Fields 14 and 15 of the line (utime, stime); the list starts at field 3.
    return fields.size() > 13 ? (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK) : -1;
}

constexpr const char* kReplaced[] = {"HOME=",           "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",        "XDG_CACHE_HOME=",
                                     "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=", "SONVALE_TELEMETRY_URL="};

std::vector<std::string> environmentFor(const std::filesystem::path& home, const std::filesystem::path& runtime) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto replaced = [&](const char* name) { return text.starts_with(name); };
        if (std::none_of(std::begin(kReplaced), std::end(kReplaced), replaced)) {
            out.push_back(text);
        }
    }
    out.push_back("HOME=" + home.string());
    out.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    out.push_back("QT_QPA_PLATFORM=offscreen");
    // Nothing listens there: the client's sending fails at once, as with no network.
    out.push_back("SONVALE_TELEMETRY_URL=http://127.0.0.1:9");
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SONVALE [QUIET_MS]\n", argv[0]);
        return 2;
    }
    const auto quiet = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 400);
    char pattern[] = "/tmp/sonvale-start-up-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::filesystem::path root = pattern;
    std::filesystem::create_directory(root / "home");
    std::filesystem::create_directory(root / "run");
    chmod((root / "run").c_str(), 0700);

    std::vector<std::string> environment = environmentFor(root / "home", root / "run");
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char* childArgv[] = {argv[1], nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    pid_t pid = 0;
    const Clock::time_point started = Clock::now();
    if (posix_spawn(&pid, argv[1], &actions, nullptr, childArgv, envp.data()) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);

    long long lastRunTime = 0;
    Clock::time_point lastChange = started;
    double cpuAtChange = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const long long runTime = mainThreadRunTime(pid);
        const Clock::time_point now = Clock::now();
        if (runTime < 0) {
            std::fprintf(stderr, "the application ended before it was idle\n");
            std::filesystem::remove_all(root);
            return 1;
        }
        if (runTime != lastRunTime) {
            lastRunTime = runTime;
            lastChange = now;
            cpuAtChange = processCpuTime(pid);
        } else if (now - lastChange >= quiet) {
            break;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(root);
    std::printf("wall %.4f  main-cpu %.4f  cpu %.4f\n", std::chrono::duration<double>(lastChange - started).count(),
                lastRunTime / 1e9, cpuAtChange);
    return 0;
}
