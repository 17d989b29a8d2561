/*
 * Checks the process lookups. sysctlProcessByPid must fill a kinfo_proc for a live process and
 * refuse a reaped one. NSGetExecutablePath must report its size and then a path equal to
 * /proc/self/exe.
 */
#include "crashcapture/darwin/ExecutablePath.h"
#include "crashcapture/darwin/ProcessTable.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>

namespace sonvale::darwin {
namespace {

TEST(ProcessTableTest, DescribesThisProcess) {
    // The kernel's thread name holds at most 15 characters and its terminator.
    char name[16] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, name), 0);

    kinfo_proc entry;
    ASSERT_EQ(sysctlProcessByPid(getpid(), &entry), 0);
    EXPECT_EQ(entry.p_pid, getpid());
    EXPECT_EQ(entry.p_ppid, getppid());
    EXPECT_STREQ(entry.p_comm, name);
    EXPECT_EQ(entry.p_flag & P_TRACED, 0);
    EXPECT_LE(entry.p_starttime.tv_sec, std::time(nullptr));
    // A start time within the last year, so a zero value fails.
    EXPECT_GT(entry.p_starttime.tv_sec, std::time(nullptr) - 24 * 3600 * 365) << "a start time since 1970";
}

TEST(ProcessTableTest, KeepsCommandNamesWithParenthesesWhole) {
    // 12 characters, short enough that prctl keeps the whole name. The parentheses must reach
    // p_comm unchanged.
    ASSERT_EQ(prctl(PR_SET_NAME, "odd (name) x"), 0);
    kinfo_proc entry;
    ASSERT_EQ(sysctlProcessByPid(getpid(), &entry), 0);
    EXPECT_STREQ(entry.p_comm, "odd (name) x");
}

TEST(ProcessTableTest, RefusesAProcessThatIsGone) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    ASSERT_GT(child, 0);
    // Reaped, so the pid names no process and the lookup must fail with ESRCH.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    kinfo_proc entry;
    errno = 0;
    EXPECT_EQ(sysctlProcessByPid(child, &entry), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessTableTest, GivesTheExecutablePathAfterASizeQuery) {
    std::uint32_t size = 0;
    // A null buffer fails but sets size to what is needed, terminator included. pop_back drops
    // that terminator before comparing.
    EXPECT_EQ(NSGetExecutablePath(nullptr, &size), -1);
    std::string path(size, '\0');
    ASSERT_EQ(NSGetExecutablePath(path.data(), &size), 0);
    path.pop_back();
    EXPECT_EQ(path, std::filesystem::read_symlink("/proc/self/exe").string());
}

} // namespace
} // namespace sonvale::darwin
