// The report of a crash against a debugger's view of the same process: the thread-mix child
// crashes, writes its report and waits; a core of it is taken with gcore and gdb walks every
// thread of that core. Every thread of the core is in the report, and every frame of each report
// thread is gdb's frame, the first one exactly.

#include "ChildProcess.h"
#include "CrashChildPaths.h"
#include "crashcapture/TQCrashReport.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tqcrash {
namespace {

struct GdbFrame {
    std::uint64_t pc;
    bool signalFrame; // "<signal handler called>": the frames after it are the interrupted code's
};

struct GdbThread {
    pid_t lwp;
    std::vector<GdbFrame> frames;
};

// The frames "thread apply all bt" prints, with their exact pcs and kinds, thread by thread in the
// order the threads were created (ascending ids), as the report lists them.
constexpr const char* kWalkScript = R"(
import gdb
threads = sorted(gdb.selected_inferior().threads(), key=lambda t: t.ptid[1])
for thread in threads:
    thread.switch()
    print("thread %d" % thread.ptid[1])
    frame = gdb.newest_frame()
    while frame is not None:
        kinds = {gdb.SIGTRAMP_FRAME: "signal", gdb.INLINE_FRAME: "inline", gdb.TAILCALL_FRAME: "tailcall"}
        print("frame 0x%x %s" % (frame.pc(), kinds.get(frame.type(), "normal")))
        try:
            frame = frame.older()
        except gdb.error:
            frame = None
)";

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, read);
        }
        pclose(pipe);
    }
    return output;
}

std::vector<GdbThread> gdbThreads(const std::string& executable, const std::filesystem::path& core,
                                  const std::filesystem::path& folder) {
    const auto script = folder / "walk.py";
    std::ofstream(script) << kWalkScript;
    const std::string output = run("gdb -batch -nx -ex 'set debuginfod enabled off' -ex 'set backtrace past-main on' "
                                   "-x '" + script.string() + "' '" + executable + "' '" + core.string() +
                                   "' 2>/dev/null");
    std::vector<GdbThread> threads;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "thread") {
            threads.push_back({});
            words >> threads.back().lwp;
        } else if (word == "frame" && !threads.empty()) {
            std::string pc, kind;
            words >> pc >> kind;
            // Inlined calls and tail calls gdb makes up from debugging information: they have no
            // frame on the stack that a walk could find.
            if (kind != "inline" && kind != "tailcall") {
                threads.back().frames.push_back({std::stoull(pc, nullptr, 16), kind == "signal"});
            }
        }
    }
    return threads;
}

// The crashed child, waiting in its post-crash callback.
struct WaitingChild {
    pid_t pid = 0;
    pid_t announcer = 0; // the thread that ran the post-crash callback
};

std::optional<WaitingChild> crashAndWait(const std::string& base, const char* mode) {
    int out[2];
    if (pipe(out) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> arguments = {TQCRASH_THREAD_MIX_CHILD, base, mode};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    WaitingChild child;
    const bool spawned = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    pollfd readable{out[0], POLLIN, 0};
    while (spawned && line.find('\n') == std::string::npos && poll(&readable, 1, 60'000) == 1) {
        char buffer[32];
        const ssize_t count = read(out[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(count));
    }
    close(out[0]);
    if (!spawned) {
        return std::nullopt;
    }
    if (line.find('\n') == std::string::npos) {
        test::waitForChild(child.pid, std::chrono::seconds(0));
        return std::nullopt;
    }
    child.announcer = std::stoi(line);
    return child;
}

std::vector<std::uint64_t> pcsOf(const std::vector<GdbFrame>& frames, std::size_t from) {
    std::vector<std::uint64_t> pcs;
    for (std::size_t i = from; i < frames.size(); ++i) {
        pcs.push_back(frames[i].pc);
    }
    return pcs;
}

std::vector<std::uint64_t> pcsOf(const TQCrashReportThreadInfo& thread, std::size_t from) {
    std::vector<std::uint64_t> pcs;
    for (std::size_t i = from; i < thread.stackFrames().size(); ++i) {
        pcs.push_back(thread.stackFrames()[i].instructionPointer());
    }
    return pcs;
}

class ThreadMixTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ThreadMixTest, EveryThreadAndFrameIsTheDebuggersToo) {
    if (sonvale::test::kUnderAddressSanitizer) {
        GTEST_SKIP() << "a core of a sanitized child holds AddressSanitizer's shadow memory: tens of "
                        "gigabytes, which gdb does not read back";
    }
    const char* mode = GetParam();
    sonvale::test::TempDir folder;
    const auto child = crashAndWait(folder.path().string(), mode);
    ASSERT_TRUE(child) << "the child did not reach its post-crash callback";
    const auto core = folder.path() / "core";
    run("gcore -o '" + core.string() + "' " + std::to_string(child->pid) + " >/dev/null 2>&1");
    kill(child->pid, SIGKILL);
    test::waitForChild(child->pid, std::chrono::seconds(60));
    const auto corePath = folder.path() / ("core." + std::to_string(child->pid));
    ASSERT_TRUE(std::filesystem::exists(corePath)) << "gcore wrote no core";

    std::ifstream in(test::childReportPath(folder.path()), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TQCrashReporterError error;
    const auto report = TQCrashReport::initWithDataError(bytes, &error);
    ASSERT_TRUE(report) << error.description;

    const std::vector<GdbThread> threads = gdbThreads(TQCRASH_THREAD_MIX_CHILD, corePath, folder.path());
    // Main, three converters and the signal-blocking thread; in mach mode the exception server too.
    ASSERT_EQ(threads.size(), std::string(mode) == "mach" ? 6u : 5u);
    ASSERT_EQ(report->threads().size(), threads.size()) << "every thread of the core is in the report";

    int parked = 0;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        const GdbThread& expected = threads[i];
        const TQCrashReportThreadInfo& thread = report->threads()[i];
        SCOPED_TRACE("thread " + std::to_string(i) + " (lwp " + std::to_string(expected.lwp) + ")");
        ASSERT_FALSE(thread.stackFrames().empty());
        const auto signalFrame = std::find_if(expected.frames.begin(), expected.frames.end(),
                                              [](const GdbFrame& frame) { return frame.signalFrame; });
        if (signalFrame != expected.frames.end()) {
            // Stopped by its fault in a handler: the report holds the code the fault interrupted.
            EXPECT_TRUE(thread.crashed());
            EXPECT_EQ(pcsOf(thread, 0), pcsOf(expected.frames, signalFrame - expected.frames.begin() + 1));
        } else if (expected.lwp == child->announcer) {
            // The exception server's thread wrote the report from inside the crash callback, where it
            // no longer is: from the callback's caller on, the frames are gdb's.
            const auto callers = pcsOf(thread, 1);
            const auto gdbFrames = pcsOf(expected.frames, 0);
            ASSERT_GE(callers.size(), 2u) << "the server's loop and the thread's start";
            ASSERT_GE(gdbFrames.size(), callers.size());
            EXPECT_EQ(callers, std::vector<std::uint64_t>(gdbFrames.end() - static_cast<std::ptrdiff_t>(callers.size()),
                                                          gdbFrames.end()));
        } else {
            EXPECT_EQ(pcsOf(thread, 0), pcsOf(expected.frames, 0));
        }
        parked += thread.stackFrames().front().parkedInSyscall() ? 1 : 0;
    }
    EXPECT_EQ(parked, 1) << "the frames of the signal-blocking thread are marked";
}

INSTANTIATE_TEST_SUITE_P(Modes, ThreadMixTest, ::testing::Values("signal", "mach"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace tqcrash
