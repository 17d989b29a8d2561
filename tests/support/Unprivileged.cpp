/*
 * Runs a test body in a forked child and checks how it ended. As root, the home tree is handed to
 * nobody:nogroup before the fork and back to the original owner after the wait. The child drops
 * its supplementary groups, then its group, then its user, since once it is no longer root it
 * cannot change the others.
 */
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonvale::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

void handOver(const std::filesystem::path& home, uid_t user, gid_t group)
{
    // lchown changes links themselves rather than their targets, so files a link points to outside
    // home keep their owner.
    EXPECT_EQ(::lchown(home.c_str(), user, group), 0) << home;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        EXPECT_EQ(::lchown(entry.path().c_str(), user, group), 0) << entry.path();
}

bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0;
}

} // namespace

void runUnprivileged(const std::filesystem::path& home, const std::function<void()>& body)
{
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    const bool root = user == 0;
    if (root)
        handOver(home, kNobody, kNogroup);
    std::fflush(nullptr); // or the child writes out the parent's buffered output again
    const pid_t child = ::fork();
    if (child == 0) {
        if (root && !becomeNobody()) {
            std::perror("cannot become the unprivileged user");
            // _Exit skips the atexit handlers and static destructors inherited from the parent's
            // test run. Exit code 2 keeps this failure apart from a failing body, which exits with
            // 1.
            std::_Exit(2);
        }
        body();
        std::fflush(nullptr);
        // The body's gtest failures are recorded only in this child's copy of the test state, so
        // the exit code is what carries them back.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ownership goes back before the status is checked, so a failed body still leaves home owned
    // as the test made it.
    if (root)
        handOver(home, user, group);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unprivileged part failed (wait status " << status << ")";
}

} // namespace sonvale::test
