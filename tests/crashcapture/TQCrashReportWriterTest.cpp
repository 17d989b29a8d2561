/*
 * Tests for the crash report writer: a fixture gathers this process's facts into a writer, and
 * each test writes a report through an async file held to the crash-time size limit, then decodes
 * the bytes with TQCrashReport and checks what came back. Stack walks run over a synthetic
 * frame-pointer chain in ordinary memory, whose return addresses land inside a hand-written
 * assembly function where the call-frame rules and the chain give the same frames. Other threads
 * come from SyntheticThreads, a crash_thread_source whose static callbacks work on a context
 * pointer, so a test can make listing fail, make one thread unreadable and count resumes.
 */
#include "crashcapture/TQCrashAsyncFile.h"
#include "crashcapture/TQCrashImageList.h"
#include "crashcapture/TQCrashLogWriter.h"
#include "crashcapture/TQCrashReport.h"
#include "crashcapture/TQCrashReportWriter.h"
#include "platform/system/HostInfo.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace tqcrash::async {
namespace {

// A run of instructions inside a function with a frame pointer, where the function's call-frame
// rules and the frame-pointer chain agree. (Addresses spread over the functions that follow one
// another would meet prologues and epilogues, whose rules do not; and a compiler may leave the
// frame pointer out of a function that needs no frame, so this one is written out.)
__asm__(R"(
    .text
    .type tqcrash_test_function_with_a_frame, @function
tqcrash_test_function_with_a_frame:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
tqcrash_test_instructions_in_a_frame:
    .rept 1024
    nop
    .endr
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size tqcrash_test_function_with_a_frame, . - tqcrash_test_function_with_a_frame
)");
// Declared as a char array with C linkage so that its address is the unmangled assembly label
// itself: the first nop after the prologue, where the frame address is rbp + 16.
extern "C" const char tqcrash_test_instructions_in_a_frame[];

// A frame-pointer chain in ordinary memory: frame i holds {address of frame i + 1, return address},
// the last one {0, return address}. Every return address lies in this executable, in a run of
// instructions that the call-frame rules step through as the chain does.
class SyntheticStack final {
public:
    // Two 8-byte words per frame. For example, depth 3 gives {&words_[2], pc+1, &words_[4], pc+2,
    // 0, pc+3}.
    explicit SyntheticStack(std::size_t depth) : words_(2 * depth) {
        for (std::size_t i = 0; i < depth; ++i) {
            // Each saved frame pointer points at the next pair inside this object's own buffer,
            // and the last one is 0, which ends the chain. The stack must therefore outlive any
            // state taken from it.
            words_[2 * i] = i + 1 < depth ? reinterpret_cast<std::uintptr_t>(&words_[2 * (i + 1)]) : 0;
            // Return address pc + i + 1 keeps each frame's address distinct and inside the 1024
            // nops, so that frame k reads pc + k. A depth of 700 reaches pc + 700, which is still
            // within the run.
            words_[2 * i + 1] = pc() + i + 1;
        }
    }

    // An address inside the framed body, so both unwinding methods agree on where the caller's
    // frame lies.
    static std::uint64_t pc() { return reinterpret_cast<std::uintptr_t>(tqcrash_test_instructions_in_a_frame); }

    // The crashing frame sits at pc() with FP and SP both at the first pair, so the saved rbp is
    // read from [rbp] and the return address from [rbp + 8], the same words that the rules (frame
    // address rbp + 16) point to.
    tqcrash_async_thread_state state() const {
        tqcrash_async_thread_state state{};
        state.stack_direction = TQCRASH_STACK_GROWS_DOWN;
        state.gpr_width = 8;
        thread_state_set_register(&state, TQCRASH_REG_IP, pc());
        thread_state_set_register(&state, TQCRASH_REG_FP, reinterpret_cast<std::uintptr_t>(words_.data()));
        thread_state_set_register(&state, TQCRASH_REG_SP, reinterpret_cast<std::uintptr_t>(words_.data()));
        return state;
    }

private:
    std::vector<std::uint64_t> words_;
};

// Threads that a test makes up: ids from 100000 on, each walking the same synthetic stack.
struct SyntheticThreads {
    // The number of ids that suspend lists, from kFirst upward.
    std::uint32_t count = 0;
    // When set, suspend still fills the list but reports failure.
    bool listingFails = false;
    // The id whose read fails. The default 0 matches no listed id, because ids start at kFirst.
    pid_t unreadable = 0;
    const SyntheticStack* stack = nullptr;
    // Counts resume calls, so a test can check that every suspend was matched.
    int resumed = 0;

    static constexpr pid_t kFirst = 100000;

    // The source holds `this` as its context, so this object must outlive it.
    crash_thread_source source() {
        return crash_thread_source{this, suspend, read, resume};
    }

    // Writes min(count, capacity) ids. For example, count 4 with capacity 2 gives 100000 and
    // 100001. The return value depends only on listingFails, so a failed listing may still carry
    // ids.
    static bool suspend(void* context, pid_t* threads, std::uint32_t capacity, std::uint32_t* count) {
        const auto* self = static_cast<SyntheticThreads*>(context);
        *count = 0;
        for (std::uint32_t i = 0; i < self->count && i < capacity; ++i) {
            threads[(*count)++] = kFirst + static_cast<pid_t>(i);
        }
        return !self->listingFails;
    }
    // Every readable thread gets the same state, so `stack` must be set before any read.
    static bool read(void* context, pid_t thread, tqcrash_async_thread_state* state) {
        const auto* self = static_cast<SyntheticThreads*>(context);
        if (thread == self->unreadable) {
            return false;
        }
        *state = self->stack->state();
        return true;
    }
    // Only counts the call; nothing here was really stopped.
    static void resume(void* context) { ++static_cast<SyntheticThreads*>(context)->resumed; }
};

class TQCrashReportWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Version "2.1" with no marketing version; later tests expect these back, the latter as an
        // empty text.
        ASSERT_EQ(crash_log_writer_init(&writer_, "com.example.app", "2.1", nullptr, 0, false), TQCRASH_ESUCCESS);
        // Without this process's images, addresses in this executable would resolve to no image in
        // the report.
        image_list_add_process_images(&images_);
    }
    void TearDown() override { crash_log_writer_free(&writer_); }

    // Writes a report through a file with the crash-time size limit and decodes it.
    std::unique_ptr<TQCrashReport> write(pid_t crashed, const tqcrash_async_thread_state* callerState,
                                         const crash_thread_source* threads,
                                         crash_signal_facts facts = {SIGSEGV, SEGV_MAPERR, 0x10},
                                         const crash_mach_exception_info* mach = nullptr) {
        // The same path is truncated on each call, so a test may write several reports in a row;
        // bytes_ keeps only the last.
        const auto path = folder_.path() / "report.tqcrash";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        async_file file;
        async_file_init(&file, fd, kCrashReportSizeLimit);
        // The facts come with the Mach exception, or with null when there is none.
        const crash_signal_info signal{&facts, mach};
        EXPECT_EQ(crash_log_write_report(&writer_, crashed, &images_, &file, &signal, callerState, threads),
                  TQCRASH_ESUCCESS);
        EXPECT_TRUE(async_file_close(&file));
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        TQCrashReporterError error;
        // A report that fails to decode is returned as null after the failure is recorded, so
        // callers assert on it before use.
        auto report = TQCrashReport::initWithDataError(bytes_, &error);
        EXPECT_TRUE(report) << error.description;
        return report;
    }

    sonvale::test::TempDir folder_;
    crash_log_writer writer_;
    image_list images_;
    // The raw file of the last write, for checks on its header bytes.
    std::vector<std::uint8_t> bytes_;
};

TEST_F(TQCrashReportWriterTest, GathersThisProcessAndHostBeforeAnyCrash) {
    EXPECT_EQ(writer_.process_id, static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(writer_.parent_process_id, static_cast<std::uint32_t>(getppid()));
    ASSERT_NE(writer_.process_path.text, nullptr);
    EXPECT_EQ(std::string(writer_.process_path.text), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_NE(writer_.parent_process_name.text, nullptr);
    EXPECT_EQ(writer_.cpu_type, 0x1000007u);
    EXPECT_GE(writer_.logical_processor_count, writer_.processor_count);
    EXPECT_GE(writer_.processor_count, 1u);
    EXPECT_TRUE(writer_.native);
    // The same texts as the device record of the telemetry client.
    const auto system = sonvale::hostinfo::operatingSystemDescription();
    ASSERT_NE(writer_.os_version.text, nullptr);
    EXPECT_EQ(writer_.os_version.text, system.version);
    ASSERT_NE(writer_.os_build.text, nullptr);
    EXPECT_EQ(writer_.os_build.text, system.build);
    EXPECT_EQ(writer_.app_marketing_version.text, nullptr);
    EXPECT_FALSE(writer_.uncaught_exception.has_exception);
    EXPECT_EQ(writer_.custom_data, nullptr);
    // Byte 6's high nibble holds the UUID version, and 4 marks a random one.
    EXPECT_EQ(writer_.report_uuid[6] >> 4, 4) << "a random UUID";
}

TEST_F(TQCrashReportWriterTest, ASignalReportHoldsTheCallingThreadAloneWithItsRegisters) {
    // Depth 5 yields six frames: the one at pc() plus five return addresses, pc+1 to pc+5.
    const SyntheticStack stack(5);
    const auto state = stack.state();
    const auto report = write(current_thread_id(), &state, nullptr);
    ASSERT_TRUE(report);
    // A seven-letter tag opens the file, and a byte of 1 follows it.
    EXPECT_EQ(std::string(bytes_.begin(), bytes_.begin() + 7), "tqcrash");
    EXPECT_EQ(bytes_[7], 1);

    ASSERT_EQ(report->threads().size(), 1u);
    const auto& thread = report->threads().front();
    EXPECT_TRUE(thread.crashed());
    EXPECT_EQ(thread.threadNumber(), 0);
    // The writer emits exactly these 21 registers in this order.
    const char* names[] = {"rip", "rbp", "rsp", "rax", "rbx", "rcx", "rdx", "rdi", "rsi", "r8", "r9",
                           "r10", "r11", "r12", "r13", "r14", "r15", "rflags", "cs", "fs", "gs"};
    ASSERT_EQ(thread.registers().size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(thread.registers()[i].registerName(), names[i]);
    }
    ASSERT_EQ(thread.stackFrames().size(), 6u) << "the crashing frame and five callers";
    EXPECT_EQ(thread.stackFrames()[0].instructionPointer(), SyntheticStack::pc());
    EXPECT_EQ(thread.stackFrames()[5].instructionPointer(), SyntheticStack::pc() + 5);

    EXPECT_FALSE(report->hasExceptionInfo());
    EXPECT_FALSE(report->customData().has_value());
    EXPECT_TRUE(report->uuidRef().has_value());
    EXPECT_EQ(report->applicationInfo().applicationVersion(), "2.1");
    EXPECT_EQ(report->applicationInfo().applicationMarketingVersion(), "") << "always written, empty when unknown";
    EXPECT_EQ(report->systemInfo().architecture(), TQCrashReportArchitecture::X86_64);
    EXPECT_TRUE(report->systemInfo().timestamp().has_value());
    // Found only because the fixture filled images_ with this process's images.
    ASSERT_NE(report->imageForAddress(SyntheticStack::pc()), nullptr);
    EXPECT_FALSE(report->imageForAddress(SyntheticStack::pc())->imageUUID().value_or("").empty());
}

TEST_F(TQCrashReportWriterTest, NamesSignalsAndCodesOrGivesTheirNumbers) {
    struct Row {
        crash_signal_facts facts;
        const char* name;
        const char* code;
    };
    // Only some codes get names: SIGABRT with code 0 and SEGV code 99 fall back to "#" plus the
    // number, and SI_TKILL is -6 on Linux, hence "#-6". Unknown signal 77 is numbered in the same
    // way, and its address 0xdead is carried unchanged.
    const Row rows[] = {
        {{SIGSEGV, SEGV_ACCERR, 0}, "SIGSEGV", "SEGV_ACCERR"},
        {{SIGABRT, 0, 0}, "SIGABRT", "#0"},
        {{SIGSEGV, 99, 0}, "SIGSEGV", "#99"},
        {{SIGABRT, SI_TKILL, 0}, "SIGABRT", "#-6"},
        {{77, 1, 0xdead}, "#77", "#1"},
    };
    const SyntheticStack stack(1);
    const auto state = stack.state();
    for (const Row& row : rows) {
        const auto report = write(current_thread_id(), &state, nullptr, row.facts);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->signalInfo().name(), row.name);
        EXPECT_EQ(report->signalInfo().code(), row.code);
        EXPECT_EQ(report->signalInfo().address(), row.facts.address);
    }
}

TEST_F(TQCrashReportWriterTest, CarriesTheMachExceptionBehindASignal) {
    const std::uint64_t codes[] = {1, 0xdead0000};
    // Type 1 with the two codes and their count.
    const crash_mach_exception_info mach{1, codes, 2};
    const SyntheticStack stack(1);
    const auto state = stack.state();
    const auto report = write(current_thread_id(), &state, nullptr, {SIGSEGV, SEGV_MAPERR, 0xdead0000}, &mach);
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->machExceptionInfo().has_value());
    EXPECT_EQ(report->machExceptionInfo()->type(), 1u);
    EXPECT_EQ(report->machExceptionInfo()->codes(), (std::vector<std::uint64_t>{1, 0xdead0000}));
}

TEST_F(TQCrashReportWriterTest, StopsAStackWalkAfter512Frames) {
    // 700 frames are available but the walk stops at 512.
    const SyntheticStack stack(700);
    const auto state = stack.state();
    const auto report = write(current_thread_id(), &state, nullptr);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->threads().front().stackFrames().size(), 512u);
}

TEST_F(TQCrashReportWriterTest, CarriesTheUncaughtExceptionAndCustomData) {
    // 600 return addresses, 0x1000 upward, so that truncation shows in the last kept address,
    // 0x1000 + 511.
    std::vector<std::uint64_t> returns(600);
    for (std::size_t i = 0; i < returns.size(); ++i) {
        returns[i] = 0x1000 + i;
    }
    // A null reason is decoded as an empty text.
    tqcrash_log_writer_set_exception(&writer_, "std::runtime_error", nullptr, returns.data(), returns.size());
    const std::vector<std::uint8_t> custom = {0, 1, 2, 255};
    crash_log_writer_set_custom_data(&writer_, &custom);

    const SyntheticStack stack(1);
    const auto state = stack.state();
    auto report = write(current_thread_id(), &state, nullptr, {SIGABRT, 0, 0});
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->hasExceptionInfo());
    EXPECT_EQ(report->exceptionInfo()->exceptionName(), "std::runtime_error");
    EXPECT_EQ(report->exceptionInfo()->exceptionReason(), "");
    ASSERT_TRUE(report->exceptionInfo()->stackFrames().has_value());
    EXPECT_EQ(report->exceptionInfo()->stackFrames()->size(), 512u);
    EXPECT_EQ(report->exceptionInfo()->stackFrames()->back().instructionPointer(), 0x1000u + 511);
    EXPECT_EQ(report->customData(), custom);

    const std::vector<std::uint8_t> none;
    // The data is reset to zero bytes, as opposed to none at all.
    crash_log_writer_set_custom_data(&writer_, &none);
    report = write(current_thread_id(), &state, nullptr);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->customData(), none) << "custom data of zero bytes is still written";
}

TEST_F(TQCrashReportWriterTest, RecordsAnExceptionOnlyOnce) {
    tqcrash_log_writer_set_exception(&writer_, "first", "reason", nullptr, 0);
    // The second call trips an assertion, and its text is matched here.
    EXPECT_DEATH(tqcrash_log_writer_set_exception(&writer_, "second", "reason", nullptr, 0),
                 "writer->uncaught_exception.has_exception == false");
}

// Threads beyond the size limit are left out whole; the crashed one (listed last here), the
// signal and the images its frames lie in are always kept, and the file stays decodable.
TEST_F(TQCrashReportWriterTest, KeepsAReportOf300DeepThreadsWithinTheLimit) {
    // 300 threads, each 600 frames deep, cannot all fit in kCrashReportSizeLimit, so some are
    // dropped.
    const SyntheticStack stack(600);
    SyntheticThreads threads;
    threads.count = 300;
    threads.stack = &stack;
    const auto source = threads.source();
    // The crashed thread is the last one listed. With a null caller state, its registers come from
    // the source's read.
    const pid_t crashed = SyntheticThreads::kFirst + 299;
    const auto report = write(crashed, nullptr, &source);
    ASSERT_TRUE(report);
    EXPECT_LE(bytes_.size(), static_cast<std::size_t>(kCrashReportSizeLimit));
    // One suspend, and exactly one resume after the writing.
    EXPECT_EQ(threads.resumed, 1);

    const auto& written = report->threads();
    ASSERT_GT(written.size(), 1u);
    EXPECT_LT(written.size(), 300u);
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].threadNumber(), static_cast<std::int64_t>(i)) << "numbered as written";
    }
    EXPECT_TRUE(written.back().crashed());
    EXPECT_EQ(written.back().stackFrames().size(), 512u);
    // Its walk is still cut at 512 frames, and its 21 registers are all kept.
    EXPECT_EQ(written.back().registers().size(), 21u);
    EXPECT_EQ(report->signalInfo().name(), "SIGSEGV");
    EXPECT_NE(report->imageForAddress(SyntheticStack::pc()), nullptr);
}

TEST_F(TQCrashReportWriterTest, WritesTheCrashedThreadWhenListingFails) {
    const SyntheticStack stack(3);
    SyntheticThreads threads;
    threads.count = 4;
    // The listing fails, so only the caller's own state is written: 3 chained frames plus the
    // crashing one make 4.
    threads.listingFails = true;
    threads.stack = &stack;
    const auto source = threads.source();
    const auto state = stack.state();
    const auto report = write(current_thread_id(), &state, &source);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->threads().size(), 1u);
    EXPECT_TRUE(report->threads().front().crashed());
    EXPECT_EQ(report->threads().front().stackFrames().size(), 4u);
}

TEST_F(TQCrashReportWriterTest, ListsOtherThreadsAndLeavesOutACallerWithoutRegisters) {
    const SyntheticStack stack(3);
    SyntheticThreads threads;
    threads.count = 3;
    // The middle thread, kFirst + 1, cannot be read.
    threads.unreadable = SyntheticThreads::kFirst + 1;
    threads.stack = &stack;
    const auto source = threads.source();
    // The crashed thread is kFirst + 2, with no caller state, so its frames also come from read.
    const auto report = write(SyntheticThreads::kFirst + 2, nullptr, &source);
    ASSERT_TRUE(report);
    const auto& written = report->threads();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_FALSE(written[0].crashed());
    EXPECT_TRUE(written[0].registers().empty()) << "registers belong to the crashed thread only";
    EXPECT_EQ(written[0].stackFrames().size(), 4u);
    EXPECT_TRUE(written[1].stackFrames().empty()) << "an unreadable thread keeps number and flag only";
    EXPECT_TRUE(written[2].crashed());
}

TEST_F(TQCrashReportWriterTest, ReportsAPathThatCannotBeOpened) {
    crash_handler_context context{};
    // The writer is copied into the context, and the path is cast because the field is a non-const
    // char pointer.
    context.writer = writer_;
    context.report_path = const_cast<char*>("/nonexistent-folder/live_report.tqcrash");
    const crash_signal_facts facts{SIGSEGV, SEGV_MAPERR, 0};
    const crash_signal_info signal{&facts, nullptr};
    const SyntheticStack stack(1);
    const auto state = stack.state();
    // The folder does not exist, so opening fails and the error code is returned.
    EXPECT_EQ(crash_log_write_to_path(&context, current_thread_id(), &state, &signal), TQCRASH_EINTERNAL);
}

} // namespace
} // namespace tqcrash::async
