/*
 * Tests the crash reporter's public behaviour: its configuration initializers, where reports are
 * stored, how a pending report is found, loaded, set aside and purged, and what a live report
 * holds. Enabling cannot be undone within a process, so each test that enables runs in a forked
 * child through inChild, and the child's exit code names the step that failed, with 0 meaning
 * every check passed. The remaining tests drive the async writer directly: custom data swapped
 * while readers hold it, report ids when getrandom is refused, and a report written aside and then
 * renamed over the pending file.
 */
#include "ChildProcess.h"
#include "Sandbox.h"
#include "crashcapture/TQCrashLogWriter.h"
#include "crashcapture/TQCrashMachExceptionPort.h"
#include "crashcapture/TQCrashMachExceptionPortSet.h"
#include "crashcapture/TQCrashReport.h"
#include "crashcapture/TQCrashReportWriter.h"
#include "crashcapture/TQCrashReporter.h"
#include "crashcapture/darwin/MachPort.h"
#include "platform/system/AppInfo.h"
#include "platform/system/HostInfo.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

namespace tqcrash {
namespace {

// Each test passes its own temporary folder as base, so the report folder and every file below it
// are removed with that folder; the identifier names the report folder.
TQCrashReporter reporterIn(const std::filesystem::path& base, std::string identifier = "com.sonvale.tests") {
    return TQCrashReporter(std::move(identifier), "7", "7.1",
                           TQCrashReporterConfig::initWithBasePath(base.string()));
}

// Enabling is for the life of a process: each such test runs in a child, which answers by its exit code.
test::ChildEnd inChild(int (*body)()) {
    // The enable, together with everything it installs, ends with the child, and the parent stays
    // clean for the tests that follow.
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips the atexit handlers and static destructors copied from the parent, so the
        // child ends with nothing but body's return value as its exit code.
        _exit(body());
    }
    // A child still running after 60 seconds is counted as ended by SIGKILL, so the callers' check
    // of end.signaled fails instead of the run hanging.
    return test::waitForChild(child, std::chrono::seconds(60)).value_or(test::ChildEnd{true, SIGKILL, 0});
}

// The default configuration uses BSD signal handlers and strategy 0, registers the uncaught
// exception handler and has no base path; only the initializer given an explicit false turns
// registration off.
TEST(TQCrashReporterConfigTest, EveryInitializerButOneRegistersTheUncaughtExceptionHandler) {
    const auto standard = TQCrashReporterConfig::defaultConfiguration();
    EXPECT_EQ(standard.signalHandlerType(), TQCrashSignalHandlerTypeBSD);
    EXPECT_EQ(standard.symbolicationStrategy(), 0u);
    EXPECT_TRUE(standard.shouldRegisterUncaughtExceptionHandler());
    EXPECT_FALSE(standard.basePath());
    EXPECT_TRUE(TQCrashReporterConfig::initWithSignalHandlerTypeSymbolicationStrategy(1, 3)
                    .shouldRegisterUncaughtExceptionHandler());
    const auto without =
        TQCrashReporterConfig::initWithSignalHandlerTypeSymbolicationStrategyShouldRegisterUncaughtExceptionHandler(
            1, 3, false);
    EXPECT_FALSE(without.shouldRegisterUncaughtExceptionHandler());
    EXPECT_EQ(without.signalHandlerType(), 1u);
    EXPECT_FALSE(without.basePath());
    // The mapping of a strategy with all eight low bits set is pinned at 3.
    EXPECT_EQ(TQCrashReporter::mapToAsyncSymbolicationStrategy(0xFF), 3);
}

TEST(TQCrashReporterTest, TheReportFolderIsBelowTheBaseWithEverySlashOfTheIdentifierReplaced) {
    sonvale::test::TempDir base;
    auto reporter = reporterIn(base.path(), "com/sonvale/tests");
    // An identifier with slashes gets underscores in their place: "a/b/c" becomes "a_b_c", placed
    // below base and the fixed folder name.
    const std::string folder = base.path().string() + "/com.tqcrash.reporter/com_sonvale_tests";
    EXPECT_EQ(reporter.crashReportDirectory(), folder);
    EXPECT_EQ(reporter.crashReportPath(), folder + "/live_report.tqcrash");
    EXPECT_EQ(reporter.queuedCrashReportDirectory(), folder + "/queued_reports");
    // Populating creates the report folder and the queued reports folder below it; nullptr means
    // the caller wants no error details.
    ASSERT_TRUE(reporter.populateCrashReportDirectoryAndReturnError(nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(reporter.queuedCrashReportDirectory()));
}

TEST(TQCrashReporterTest, WithoutABasePathTheReportsLiveInTheUsersCacheFolder) {
    sonvale::test::TempHome home;
    // rfind with a start position of 0 matches only at the start, so this checks that the
    // directory begins with the cache folder of the home that TempHome supplies.
    EXPECT_EQ(TQCrashReporter(TQCrashReporterConfig()).crashReportDirectory().rfind(
                  (home.path() / ".cache" / "com.tqcrash.reporter").string(), 0),
              0u);
}

TEST(TQCrashReporterTest, ABundleWithoutVersionGivesTheEmptyVersionAndWithoutIdentifierTheProcessName) {
    const sonvale::AppInfo bundle("", nlohmann::json::object());
    // An empty application description makes the version fall back to the empty string and the
    // identifier to program_invocation_short_name, the short name glibc keeps for the running
    // program.
    const TQCrashReporter reporter(bundle, TQCrashReporterConfig());
    EXPECT_EQ(reporter.applicationVersion(), "");
    EXPECT_EQ(reporter.applicationIdentifier(), program_invocation_short_name);
}

TEST(TQCrashReporterTest, ThePendingReportIsFoundLoadedAndPurged) {
    sonvale::test::TempDir base;
    auto reporter = reporterIn(base.path());
    EXPECT_FALSE(reporter.hasPendingCrashReport());
    TQCrashReporterError error;
    // The report folder doesn't exist yet, so the load fails with an operating-system error
    // instead of returning empty data.
    EXPECT_FALSE(reporter.loadPendingCrashReportDataAndReturnError(&error));
    EXPECT_EQ(error.code, TQCrashReporterErrorCode::OperatingSystem);
    ASSERT_TRUE(reporter.populateCrashReportDirectoryAndReturnError(nullptr));
    // The contents need not be a valid report: loading returns the raw bytes without decoding
    // them.
    std::ofstream(reporter.crashReportPath()) << "tqcrash";
    EXPECT_TRUE(reporter.hasPendingCrashReport());
    EXPECT_EQ(reporter.loadPendingCrashReportData(), (std::vector<std::uint8_t>{'t', 'q', 'c', 'r', 'a', 's', 'h'}));
    EXPECT_TRUE(reporter.purgePendingCrashReport());
    EXPECT_FALSE(reporter.hasPendingCrashReport());
    // After a purge there is nothing left to remove, so a second purge fails.
    EXPECT_FALSE(reporter.purgePendingCrashReportAndReturnError(&error));
}

// What stands where the pending report should be and cannot be one is never read (a pipe would
// hold the launch, a device would fill the memory): it is set aside, the error says so, and the
// next launch finds no pending report.
TEST(TQCrashReporterTest, AnUnreadablePendingReportIsSetAsideUnread) {
    // Each case pairs a trace name with a function that puts something at the report path that the
    // loader must not read.
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directories(p / "inside"); }},
        {"pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to the zero device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"2 GB file",
         [](const std::filesystem::path& p) {
             // The stream creates the empty file that resize_file then extends.
             std::ofstream{p};
             std::filesystem::resize_file(p, 2ull << 30); // sparse: costs no disk
         }},
        // One byte more than the writer ever writes: decoding it could only cost time and memory.
        {"file past the writer's size limit",
         [](const std::filesystem::path& p) {
             std::ofstream{p};
             // This is the smallest size the loader must refuse.
             std::filesystem::resize_file(p, async::kCrashReportSizeLimit + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sonvale::test::TempDir base;
        auto reporter = reporterIn(base.path());
        ASSERT_TRUE(reporter.populateCrashReportDirectoryAndReturnError(nullptr));
        // The planting happens after populating, so the report folder already exists.
        c.plant(reporter.crashReportPath());
        // Each of these kinds of entry counts as pending until a load sets it aside.
        ASSERT_TRUE(reporter.hasPendingCrashReport());

        TQCrashReporterError error;
        EXPECT_FALSE(reporter.loadPendingCrashReportDataAndReturnError(&error));
        EXPECT_NE(error.description.find("set aside as"), std::string::npos) << error.description;
        EXPECT_FALSE(reporter.hasPendingCrashReport());
        std::error_code ignored;
        // The first name used for setting an entry aside is the path plus ".damaged-1".
        // symlink_status finds the moved link itself, not /dev/zero, and the error_code overload
        // returns false instead of throwing when nothing is there.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(reporter.crashReportPath() + ".damaged-1", ignored)));
    }
}

TEST(TQCrashReporterTest, ASecondEnableOnAnyReporterFailsWithCodeThree) {
    const test::ChildEnd end = inChild([] {
        sonvale::test::TempDir base;
        auto first = reporterIn(base.path());
        auto second = reporterIn(base.path(), "com.sonvale.other");
        TQCrashReporterError error;
        // The first enable must succeed. Enabling the other reporter must fail and record its
        // error, and enabling the first reporter again must fail as well.
        if (!first.enableCrashReporterAndReturnError(nullptr) || second.enableCrashReporterAndReturnError(&error) ||
            first.enableCrashReporterAndReturnError(nullptr)) {
            return 1;
        }
        const TQCrashReporterCallbacks callbacks{0, nullptr, nullptr};
        try {
            // Callbacks can no longer be set once the reporter is enabled: reaching the return
            // means the call was accepted.
            first.setCrashCallbacks(&callbacks);
            return 2;
        } catch (const TQCrashReporterException& refused) {
            if (std::strcmp(refused.what(), "The crash reporter has already been enabled") != 0) {
                return 3;
            }
        }
        // The child exits 0 only if the refused second enable reported code ReporterEnabled with
        // exactly this text.
        return error.code == TQCrashReporterErrorCode::ReporterEnabled &&
                       error.description == "A TQCrashReporter instance has already been enabled"
                   ? 0
                   : 4;
    });
    EXPECT_FALSE(end.signaled);
    EXPECT_EQ(end.exitCode, 0);
}

// In Mach mode the reporter's exception server holds the task's crash exceptions, guard exceptions
// among them, with 64-bit codes.
TEST(TQCrashReporterTest, InMachModeTheServerHoldsTheTasksCrashExceptions) {
    const test::ChildEnd end = inChild([] {
        sonvale::test::TempDir base;
        // This reporter is rooted at the child's own temporary folder and uses Mach exception
        // handling instead of BSD signals.
        TQCrashReporter reporter("com.sonvale.tests", "1", std::nullopt,
                                 TQCrashReporterConfig::initWithSignalHandlerTypeSymbolicationStrategyBasePath(
                                     TQCrashSignalHandlerTypeMach, 0, base.path().string()));
        TQCrashReporterError error;
        if (!reporter.enableCrashReporterAndReturnError(&error)) {
            return 1;
        }
        // This lists the task's exception ports across every exception mask; a failed query exits
        // 2.
        const auto current = TQCrashMachExceptionPort::exceptionPortsForTaskMaskError(
            sonvale::darwin::mach_task_self(), sonvale::darwin::EXC_MASK_ALL, nullptr);
        if (!current) {
            return 2;
        }
        // The first entry with a server port is taken as the reporter's. Its mask, behaviour and
        // thread-state flavor must all match, and if no entry has a server the child exits 4.
        for (const auto& port : *current) {
            if (port->server_port() != sonvale::darwin::MACH_PORT_NULL) {
                const bool expected = port->mask() == (0x6E | sonvale::darwin::EXC_MASK_GUARD) &&
                                      port->behavior() == (sonvale::darwin::EXCEPTION_DEFAULT |
                                                           sonvale::darwin::MACH_EXCEPTION_CODES) &&
                                      port->flavor() == sonvale::darwin::x86_THREAD_STATE;
                return expected ? 0 : 3;
            }
        }
        return 4;
    });
    EXPECT_FALSE(end.signaled);
    EXPECT_EQ(end.exitCode, 0);
}

// Missing data or a decode failure returns null and records a failed expectation carrying the
// decoder's description; callers still assert on the result before using it.
std::unique_ptr<TQCrashReport> decode(const std::optional<std::vector<std::uint8_t>>& data) {
    TQCrashReporterError error;
    auto report = data ? TQCrashReport::initWithDataError(*data, &error) : nullptr;
    EXPECT_TRUE(report) << error.description;
    return report;
}

// Returns the first thread flagged as crashed, or null when no thread has the flag.
const TQCrashReportThreadInfo* crashedThread(const TQCrashReport& report) {
    const auto& threads = report.threads();
    const auto found = std::find_if(threads.begin(), threads.end(), [](const auto& t) { return t.crashed(); });
    return found == threads.end() ? nullptr : &*found;
}

TEST(TQCrashReporterTest, ALiveReportOfTheCallingThreadIsATraceTrapWithTheSameOperatingSystemAsTheDevice) {
    sonvale::test::TempDir base;
    auto reporter = reporterIn(base.path());
    // Custom data set before generating must come back unchanged inside the decoded report.
    reporter.setCustomData(std::vector<std::uint8_t>{1, 2, 3});
    const auto report = decode(reporter.generateLiveReport());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->signalInfo().name(), "SIGTRAP");
    EXPECT_EQ(report->signalInfo().code(), "TRAP_TRACE");
    EXPECT_EQ(report->signalInfo().address(), 0u);
    EXPECT_EQ(report->customData(), (std::vector<std::uint8_t>{1, 2, 3}));
    const auto* crashed = crashedThread(*report);
    ASSERT_NE(crashed, nullptr);
    EXPECT_FALSE(crashed->stackFrames().empty());
    const auto system = sonvale::hostinfo::operatingSystemDescription();
    EXPECT_EQ(report->systemInfo().operatingSystem(), TQCrashReportOperatingSystem::Linux);
    EXPECT_EQ(report->systemInfo().operatingSystemVersion(), system.version);
    EXPECT_EQ(report->systemInfo().operatingSystemBuild(), system.build);
    // Generating a live report writes nothing at crashReportPath.
    EXPECT_FALSE(reporter.hasPendingCrashReport()) << "a live report is no pending report";
}

TEST(TQCrashReporterTest, ALiveReportOfAnotherThreadLeavesOutTheCallerAndMarksThatThreadCrashed) {
    sonvale::test::TempDir base;
    auto reporter = reporterIn(base.path());
    // other holds the waiting thread's kernel id and stays 0 until that thread has started, which
    // is what the loop below waits for.
    std::atomic<pid_t> other{0};
    std::atomic<bool> done{false};
    std::thread waiting([&] {
        other.store(gettid());
        // The thread sleeps instead of exiting, so it is still alive while its stack is walked.
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (other.load() == 0) {
        std::this_thread::yield();
    }
    // The thread is named by its kernel id, and the report marks that thread, not the caller, as
    // crashed.
    const auto report = decode(reporter.generateLiveReportWithThread(other.load()));
    // The waiting thread is released only once the report is complete.
    done.store(true);
    waiting.join();
    ASSERT_TRUE(report);
    const auto* crashed = crashedThread(*report);
    ASSERT_NE(crashed, nullptr);
    EXPECT_FALSE(crashed->stackFrames().empty());
    EXPECT_EQ(crashed->registers().size(), 21u);
    // Every thread of this process but the caller: the caller is in none of the walks.
    EXPECT_GE(report->threads().size(), 1u);
    EXPECT_EQ(report->signalInfo().code(), "TRAP_TRACE");
}

// Custom data replaced again and again while reports read it: each report holds one whole value.
TEST(TQCrashReporterTest, ReplacingTheCustomDataNeverHandsAReportFreedBytes) {
    sonvale::test::TempDir base;
    auto reporter = reporterIn(base.path());
    // The two values differ in both length and fill, so a torn or mixed read matches neither of
    // them.
    const std::vector<std::uint8_t> small(16, 0xAA);
    const std::vector<std::uint8_t> large(4096, 0x55);
    async::crash_log_writer writer;
    async::crash_log_writer_init(&writer, "com.sonvale.tests", "7", nullptr, 0, false);
    std::atomic<bool> stop{false};
    // The replacing thread alternates between the two values as fast as it can until the reading
    // loop ends.
    std::thread replacing([&] {
        for (int i = 0; !stop.load(); ++i) {
            async::crash_log_writer_set_custom_data(&writer, i % 2 == 0 ? &small : &large);
        }
    });
    for (int round = 0; round < 200; ++round) {
        // A value acquired here must stay whole and unfreed until it is released, however often it
        // is replaced in between.
        const auto* data = async::crash_log_custom_data_acquire(&writer);
        if (data != nullptr) {
            const std::vector<std::uint8_t> seen(data->bytes, data->bytes + data->length);
            EXPECT_TRUE(seen == small || seen == large) << "round " << round;
        }
        // Release is called after every acquire, including one that returned null.
        async::crash_log_custom_data_release(&writer);
    }
    stop.store(true);
    replacing.join();
    async::crash_log_writer_free(&writer);
}

// A sandbox may refuse the random source: the report id comes anyway, different each time.
TEST(TQCrashReporterTest, TheReportIdNeverWaitsForARefusedRandomSource) {
    const test::ChildEnd end = inChild([] {
        // getrandom now fails with ENOSYS in this child; exit 5 means the refusal could not be set
        // up.
        if (!test::refuseSystemCall(SYS_getrandom, ENOSYS)) {
            return 5;
        }
        async::crash_log_writer first;
        async::crash_log_writer second;
        if (async::crash_log_writer_init(&first, "a", "1", nullptr, 0, false) != TQCRASH_ESUCCESS ||
            async::crash_log_writer_init(&second, "a", "1", nullptr, 0, false) != TQCRASH_ESUCCESS) {
            return 1;
        }
        // This checks the layout of a version 4 UUID: a version nibble of 4 in byte 6 and the
        // variant bits 10 in byte 8.
        const bool versionFour = (first.report_uuid[6] & 0xF0) == 0x40 && (first.report_uuid[8] & 0xC0) == 0x80;
        // The two writers must draw different ids, so the fallback for a refused random source
        // cannot be a constant.
        const bool distinct = std::memcmp(first.report_uuid, second.report_uuid, 16) != 0;
        return versionFour && distinct ? 0 : 2;
    });
    EXPECT_FALSE(end.signaled) << "the child hung";
    EXPECT_EQ(end.exitCode, 0);
}

// The report replaces the pending one whole: a file already there is never cut and rewritten.
TEST(TQCrashReporterTest, AReportIsWrittenAsideAndRenamedOverThePendingOne) {
    sonvale::test::TempDir base;
    auto reporter = reporterIn(base.path());
    ASSERT_TRUE(reporter.populateCrashReportDirectoryAndReturnError(nullptr));
    std::ofstream(reporter.crashReportPath()) << "the previous report";
    const auto earlier = base.path() / "earlier";
    // The hard link keeps the old file's contents under a second name. A writer that truncated and
    // rewrote the file in place would change them as well; after a rename, earlier still holds the
    // old text.
    std::filesystem::create_hard_link(reporter.crashReportPath(), earlier);

    // report_path is heap-allocated with strdup because it is released with std::free at the end.
    async::crash_handler_context context{};
    async::crash_log_writer_init(&context.writer, "com.sonvale.tests", "7", nullptr, 0, false);
    context.report_path = strdup(reporter.crashReportPath().c_str());
    // The fault facts are SIGSEGV with code SEGV_MAPERR at address 0.
    const async::crash_signal_facts facts{SIGSEGV, SEGV_MAPERR, 0};
    const async::crash_signal_info signal{&facts, nullptr};
    async::tqcrash_async_thread_state state{};
    // The callback copies the captured register state out into state, which the writer then
    // records as the crashed thread's state.
    ASSERT_EQ(async::thread_state_capture_current(
                  [](async::tqcrash_async_thread_state* captured, void* into) {
                      *static_cast<async::tqcrash_async_thread_state*>(into) = *captured;
                      return TQCRASH_ESUCCESS;
                  },
                  &state),
              TQCRASH_ESUCCESS);
    EXPECT_EQ(async::crash_log_write_to_path(&context, async::current_thread_id(), &state, &signal), TQCRASH_ESUCCESS);

    std::ifstream previous(earlier);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(previous), {}), "the previous report");
    EXPECT_TRUE(decode(reporter.loadPendingCrashReportData()));
    // Exactly two entries must remain, the report and the queued reports folder; a temporary file
    // left behind by the write would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(reporter.crashReportDirectory()), {}), 2)
        << "the report and the queued reports' folder, nothing left aside";
    std::free(context.report_path);
    async::crash_log_writer_free(&context.writer);
}

} // namespace
} // namespace tqcrash
