/*
 * Builds the process-table entry for one pid from text files. It reads /proc/<pid>/stat for the
 * command, parent and start ticks, /proc/<pid>/status for the tracer and /proc/stat for the boot
 * time, then fills a zeroed kinfo_proc. wholeFile and numberAfter are its text helpers, and both
 * allocate.
 */
#include "crashcapture/darwin/ProcessTable.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace sonvale::darwin {

namespace {

std::optional<std::string> wholeFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number after `label` at the start of a line of a /proc file (never its first line).
std::optional<long long> numberAfter(const std::string& text, const std::string& label) {
    // The leading newline keeps a label from matching inside a line; it is also why a first line
    // cannot be found.
    const auto at = text.find("\n" + label);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // std::stoll skips leading whitespace, so "TracerPid:\t0" parses as 0.
    return std::stoll(text.substr(at + 1 + label.size()));
}

} // namespace

int sysctlProcessByPid(pid_t pid, kinfo_proc* entry) {
    const std::string folder = "/proc/" + std::to_string(pid);
    const auto stat = wholeFile(folder + "/stat");
    const auto status = wholeFile(folder + "/status");
    const auto system = wholeFile("/proc/stat");
    if (!stat || !status || !system) {
        errno = ESRCH;
        return -1;
    }
    // "pid (comm) state ppid ...": the command may itself hold blanks and parentheses.
    const auto open = stat->find('(');
    const auto close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        errno = EIO;
        return -1;
    }
    // Starting two characters past ')' skips ") ", so the stream begins at field 3, the state.
    std::istringstream fields(stat->substr(close + 2));
    std::string field;
    long long parent = 0;
    unsigned long long startTicks = 0;
    // Field 4 is the parent id and field 22 the start time in clock ticks after boot.
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        if (number == 4) {
            parent = std::stoll(field);
        } else if (number == 22) {
            startTicks = std::stoull(field);
        }
    }
    const auto bootTime = numberAfter(*system, "btime ");
    const auto tracer = numberAfter(*status, "TracerPid:");
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!bootTime || !tracer || ticksPerSecond <= 0) {
        errno = EIO;
        return -1;
    }

    *entry = kinfo_proc{};
    entry->p_pid = pid;
    entry->p_ppid = static_cast<pid_t>(parent);
    entry->p_flag = *tracer != 0 ? P_TRACED : 0;
    const std::string command = stat->substr(open + 1, close - open - 1);
    // At most 16 bytes go into the 17-byte p_comm, which was zeroed above, so it stays terminated.
    std::memcpy(entry->p_comm, command.data(), std::min<std::size_t>(command.size(), MAXCOMLEN));
    // For example, a boot time of 1000, 12345 ticks and 100 ticks a second give 1000 + 123 = 1123
    // seconds, plus 45 * 1000000 / 100 = 450000 microseconds.
    entry->p_starttime.tv_sec = static_cast<time_t>(*bootTime + startTicks / ticksPerSecond);
    entry->p_starttime.tv_usec =
        static_cast<suseconds_t>((startTicks % ticksPerSecond) * 1'000'000 / ticksPerSecond);
    return 0;
}

} // namespace sonvale::darwin
