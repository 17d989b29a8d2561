/*
 * Finds a parent's child processes by scanning /proc. Each all-digit entry is a process. Its stat
 * line holds the name between the first '(' and the last ')', followed by the process state and
 * the parent pid.
 */
#include "tests/support/ChildProcesses.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace sonvale::test {

std::vector<pid_t> childrenNamed(pid_t parent, const std::string& prefix)
{
    std::vector<pid_t> pids;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename();
        // Skips the entries of /proc that are not process ids, such as self or meminfo.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name stands in parentheses and may itself hold spaces and parentheses.
        const auto close = line.rfind(')');
        const auto open = line.find('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        char state;
        int ppid = 0;
        // close + 2 steps over the ')' and the space after it. A process that exits during the
        // scan leaves the line empty and is skipped above, and ppid stays 0 if the read fails.
        std::sscanf(line.c_str() + close + 2, "%c %d", &state, &ppid);
        if (ppid == parent && comm.rfind(prefix, 0) == 0)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

} // namespace sonvale::test
