/*
 * Implements the reporter's front object: its constructors pick the application identifier and
 * versions and derive the report path, `enableCrashReporterAndReturnError` prepares the shared
 * crash context returned by `async::reporter_crash_context()` and installs the handlers, and the
 * remaining methods read, remove or freshly generate reports. The crash handlers installed here
 * read only that shared context at crash time, so everything they need (path, writer, thread
 * source, previous Mach ports) is filled in before any handler is registered. Enabling happens
 * once per process, guarded by a mutex-protected flag. `setCrashCallbacks` must come before
 * enabling, while `setCustomData` may come before or after.
 */
#include "crashcapture/TQCrashReporter.h"

#include "crashcapture/TQCrashAsyncFile.h"
#include "crashcapture/TQCrashImageList.h"
#include "crashcapture/TQCrashLog.h"
#include "crashcapture/TQCrashMachExceptionPort.h"
#include "crashcapture/TQCrashMachExceptionPortSet.h"
#include "crashcapture/TQCrashProcessThreads.h"
#include "crashcapture/TQCrashSignalHandler.h"
#include "crashcapture/TQCrashThreadState.h"
#include "crashcapture/darwin/MachPort.h"
#include "platform/system/AppInfo.h"
#include "platform/system/AsciiText.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Exception.h"
#include "platform/system/StoredFile.h"

#include <cxxabi.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>

namespace tqcrash {

namespace {

// The reporter's own folder below the base; it never changes, so that the next run finds the report.
constexpr const char* kDataFolderName = "com.tqcrash.reporter";
// The crash path writes this file aside as "<name>.<pid>.tmp" before renaming it into place, which
// is the pattern `removeUnfinishedReportsOfEndedProcesses` matches.
constexpr const char* kReportFileName = "live_report.tqcrash";
// Created next to the report by `populateCrashReportDirectoryAndReturnError`.
constexpr const char* kQueuedReportsFolderName = "queued_reports";

// Guards `gSomeReporterEnabled`, which is set before any enabling step that can fail and never
// cleared, so a failed enable also blocks later attempts.
std::mutex gEnableMutex;
bool gSomeReporterEnabled = false;
// 0 until an uncaught exception is recorded; the compare-exchange in both handlers lets only the
// first one, of either kind, write into the shared writer.
std::atomic<int> gUncaughtExceptionSeen{0};

// What the enabled reporter leaves in place when it goes, never destroyed: the exception server and
// the registrations it forwards to serve the process to its end. Held here, they stay reachable,
// so that leak checkers tell them from memory lost (volatile: nothing reads them).
TQCrashMachExceptionServer* volatile gLastingMachServer = nullptr;
TQCrashMachExceptionPortSet* volatile gLastingPreviousMachPorts = nullptr;

// `XDG_CACHE_HOME` counts only when it is an absolute path; otherwise "$HOME/.cache" is used, and
// with `HOME` unset the result is "/.cache".
std::string userCacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        return cache;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.cache";
}

// An unset or empty `TMPDIR` falls back to "/tmp".
std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// Every image of the process, and every one loaded later, before the first report is asked for.
void followProcessImages() {
    // Every constructor calls this, and `call_once` makes the image list start following the
    // process only for the first one.
    static std::once_flag once;
    std::call_once(once, [] { async::image_list_follow_process_images(&async::process_image_list()); });
}

// The C++ stand-in for an uncaught exception: the first one is recorded in what the report will
// carry, and the abort that follows writes the report through the SIGABRT handler.
[[noreturn]] void uncaught_exception_handler() {
    int expected = 0;
    if (gUncaughtExceptionSeen.compare_exchange_strong(expected, 1)) {
        // Null when terminate was reached with no active exception; then nothing is recorded and
        // only the abort happens.
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            int status = 0;
            // `__cxa_demangle` returns a malloc'd buffer, hence `std::free`; on failure it returns
            // null and the mangled name is used below.
            std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                        std::free);
            std::string reason;
            try {
                // Rethrowing the active exception is the only way to reach `what()`; an exception
                // not derived from `std::exception` leaves the reason empty.
                std::rethrow_exception(std::current_exception());
            } catch (const std::exception& exception) {
                reason = exception.what();
            } catch (...) {
            }
            // No return addresses are passed (null, 0), since a C++ exception carries no stack of
            // its own.
            async::tqcrash_log_writer_set_exception(&async::reporter_crash_context().writer,
                                                    name ? name.get() : type->name(), reason.c_str(), nullptr, 0);
        }
    }
    std::abort();
}

// The process's uncaught-exception handler: as above, with the name, reason and stack that the
// exception object carries.
[[noreturn]] void uncaught_platform_exception_handler(const sonvale::Exception& exception) {
    int expected = 0;
    if (gUncaughtExceptionSeen.compare_exchange_strong(expected, 1)) {
        // Unlike the C++ path, this exception object supplies its own return addresses, which are
        // handed to the writer with their count.
        const auto& addresses = exception.callStackReturnAddresses();
        async::tqcrash_log_writer_set_exception(&async::reporter_crash_context().writer, exception.name().c_str(),
                                                exception.reason().c_str(), addresses.data(), addresses.size());
    }
    std::abort();
}

// The bytes of a report file; `why` says what kept them from being read (empty for a missing file).
std::optional<std::vector<std::uint8_t>> readReport(const std::string& path, std::string* why) {
    // A failure comes back as nullopt with `why` filled in by `readWholeFile`; the size limit is
    // the writer's own limit.
    const std::optional<std::string> text = sonvale::readWholeFile(path, why, TQCrashReporter::kMaxReportBytes);
    if (!text)
        return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

// What a live report writes when the thread asked for is the calling one.
struct live_write {
    // Carries the write arguments through the `void*` context of `thread_state_capture_current` to
    // `writeWithCallerState`.
    async::crash_log_writer* writer;
    async::async_file* file;
    const async::crash_signal_info* signal;
};

// Called with the caller's captured registers, so the calling thread is both the crashed thread
// and the one whose state is written.
tqcrash_error_t writeWithCallerState(async::tqcrash_async_thread_state* state, void* context) {
    const auto* live = static_cast<live_write*>(context);
    return async::crash_log_write_report(live->writer, async::current_thread_id(), &async::process_image_list(),
                                         live->file, live->signal, state, async::reporter_crash_context().threads);
}

} // namespace

TQCrashReporter& TQCrashReporter::sharedReporter() {
    // Allocated once and never deleted, so its destructor never runs at exit; function-local
    // static initialization is thread-safe.
    static TQCrashReporter* reporter =
        new TQCrashReporter(sonvale::AppInfo::main(), TQCrashReporterConfig::defaultConfiguration());
    return *reporter;
}

TQCrashReporter::TQCrashReporter() : TQCrashReporter(TQCrashReporterConfig::defaultConfiguration()) {}

TQCrashReporter::TQCrashReporter(TQCrashReporterConfig configuration)
    : TQCrashReporter(sonvale::AppInfo::main(), std::move(configuration)) {}

namespace {

// "<report>.<pid>.tmp" is the report a process was writing when it was ended some other way (a kill
// halfway): nobody finishes it or reads it. One whose process still runs is that process's.
void removeUnfinishedReportsOfEndedProcesses(const std::filesystem::path& report) {
    // For a report "live_report.tqcrash", the name "live_report.tqcrash.4242.tmp" yields the
    // prefix "live_report.tqcrash." and the digits "4242".
    const std::string prefix = report.filename().string() + ".";
    constexpr std::string_view suffix = ".tmp";
    std::error_code error;
    // An error opening or advancing the folder ends the scan quietly.
    for (std::filesystem::directory_iterator it(report.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !name.ends_with(suffix)) {
            continue;
        }
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // At most nine digits keeps `stol` and the cast within the range of `pid_t`.
        if (digits.empty() || digits.size() > 9 || !std::ranges::all_of(digits, sonvale::ascii::isDigit)) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // `kill(pid, 0)` sends nothing: success, or `EPERM`, means the process still exists; only
        // a vanished process (such as `ESRCH`) gets its file removed, and this process's own file
        // is always kept.
        if (pid == getpid() || kill(pid, 0) == 0 || errno == EPERM) {
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
}

std::string identifierOf(const sonvale::AppInfo& bundle) {
    if (!bundle.bundleIdentifier().empty()) {
        return bundle.bundleIdentifier();
    }
    // Falls back to the glibc short program name when the bundle has no identifier.
    const char* name = program_invocation_short_name;
    if (name == nullptr || name[0] == '\0') {
        throw TQCrashReporterException("Can not determine process identifier or process name");
    }
    TQCrashLog("[TQCrashReporter] Warning -- bundle identifier, using process name %s", name);
    return name;
}

// A missing version becomes an empty string, whereas the marketing version stays optional and
// reaches the writer as null.
std::string versionOf(const sonvale::AppInfo& bundle) {
    if (auto version = bundle.stringForInfoDictionaryKey(sonvale::AppInfo::kVersionKey)) {
        return *version;
    }
    TQCrashLog("[TQCrashReporter] Warning -- bundle version unavailable");
    return "";
}

} // namespace

TQCrashReporter::TQCrashReporter(const sonvale::AppInfo& bundle, TQCrashReporterConfig configuration)
    : TQCrashReporter(identifierOf(bundle), versionOf(bundle),
                      bundle.stringForInfoDictionaryKey(sonvale::AppInfo::kShortVersionKey), std::move(configuration)) {}

TQCrashReporter::TQCrashReporter(std::string applicationIdentifier, std::string applicationVersion,
                                 std::optional<std::string> applicationMarketingVersion,
                                 TQCrashReporterConfig configuration)
    : config_(std::move(configuration)), applicationIdentifier_(std::move(applicationIdentifier)),
      applicationVersion_(std::move(applicationVersion)),
      applicationMarketingVersion_(std::move(applicationMarketingVersion)) {
    followProcessImages();
    std::string component = applicationIdentifier_;
    // The identifier becomes a single path component, for example "org/app" turns into "org_app",
    // so with base "/home/u/.cache" the report is
    // "/home/u/.cache/com.tqcrash.reporter/org_app/live_report.tqcrash".
    std::replace(component.begin(), component.end(), '/', '_');
    // `userCacheFolder()` is evaluated even when a base path is configured.
    const std::string base = config_.basePath().value_or(userCacheFolder());
    crashReportDirectory_ = base + "/" + kDataFolderName + "/" + component;
    crashReportPath_ = crashReportDirectory_ + "/" + kReportFileName;
}

TQCrashReporter::~TQCrashReporter() {
    // Enabled handlers stay for the life of the process, also when their reporter goes. Only one
    // reporter is ever enabled, so these are set once.
    if (machServer_ != nullptr) {
        gLastingMachServer = machServer_.release();
    }
    if (previousMachPorts_ != nullptr) {
        gLastingPreviousMachPorts = previousMachPorts_.release();
    }
}

std::string TQCrashReporter::queuedCrashReportDirectory() const {
    return crashReportDirectory_ + "/" + kQueuedReportsFolderName;
}

// Keeps only the low two bits, so 5 maps to 1 and 7 maps to 3.
std::int32_t TQCrashReporter::mapToAsyncSymbolicationStrategy(std::uint64_t strategy) {
    return static_cast<std::int32_t>(strategy & 3);
}

bool TQCrashReporter::populateCrashReportDirectoryAndReturnError(TQCrashReporterError* error) {
    // A failed create stops at the first folder that fails; a failure to set 0755 is not reported.
    for (const std::string& folder : {crashReportDirectory_, queuedCrashReportDirectory()}) {
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            crash_error_populate_posix(error, failure.value(), "Failed to create the folder " + folder);
            return false;
        }
        std::filesystem::permissions(folder, std::filesystem::perms(0755), failure);
    }
    return true;
}

// `userRequested` is false for the shared crash writer and true for live reports; custom data is
// attached only when present.
void TQCrashReporter::fillWriter(async::crash_log_writer* writer, bool userRequested) const {
    async::crash_log_writer_init(writer, applicationIdentifier_.c_str(), applicationVersion_.c_str(),
                                 applicationMarketingVersion_ ? applicationMarketingVersion_->c_str() : nullptr,
                                 mapToAsyncSymbolicationStrategy(config_.symbolicationStrategy()), userRequested);
    if (customData_) {
        async::crash_log_writer_set_custom_data(writer, &*customData_);
    }
}

bool TQCrashReporter::enableCrashReporter() {
    return enableCrashReporterAndReturnError(nullptr);
}

bool TQCrashReporter::enableCrashReporterAndReturnError(TQCrashReporterError* error) {
    {
        std::lock_guard lock(gEnableMutex);
        if (gSomeReporterEnabled) {
            crash_error_populate(error, TQCrashReporterErrorCode::ReporterEnabled,
                                 "A TQCrashReporter instance has already been enabled");
            return false;
        }
        gSomeReporterEnabled = true;
    }
    // Runs after the lock is released, so a failure here still leaves the process marked as
    // enabled.
    if (!populateCrashReportDirectoryAndReturnError(error)) {
        return false;
    }
    removeUnfinishedReportsOfEndedProcesses(crashReportPath_);
    async::crash_handler_context& context = async::reporter_crash_context();
    // A C string copy that the crash path can use without touching this object; it is never freed.
    context.report_path = strdup(crashReportPath_.c_str());
    fillWriter(&context.writer, false);
    // Prepared now because the crash path cannot allocate.
    context.threads = async::process_threads_prepare();

    TQCrashSignalHandler& signals = TQCrashSignalHandler::sharedHandler();
    switch (config_.signalHandlerType()) {
    // Only SIGABRT gets a signal handler in this mode; it is what the uncaught-exception handlers'
    // `std::abort` raises, and the other crash kinds are left to the exception server.
    case TQCrashSignalHandlerTypeMach:
        if (!signals.registerHandlerForSignalCallbackContextError(SIGABRT, async::signal_crash_callback, &context,
                                                                  error)) {
            return false;
        }
        machServer_ = enableMachExceptionServerWithPreviousPortSetCallbackContextError(
            &previousMachPorts_, async::mach_exception_crash_callback, &context, error);
        if (machServer_ == nullptr) {
            return false;
        }
        // Copied into the async-safe form the crash callback reads; when no previous set exists,
        // it is all zeros.
        context.previous_ports =
            previousMachPorts_ != nullptr ? previousMachPorts_->asyncSafeRepresentation() : async::tqcrash_mach_exception_port_set{};
        break;
    case TQCrashSignalHandlerTypeBSD:
        // A failure midway returns false with the signals registered so far still installed.
        for (int signal : async::kReporterCrashSignals) {
            if (!signals.registerHandlerForSignalCallbackContextError(signal, async::signal_crash_callback, &context,
                                                                      error)) {
                return false;
            }
        }
        break;
    // Any other handler type installs no crash handler, yet the reporter is still marked enabled.
    default:
        break;
    }
    if (config_.shouldRegisterUncaughtExceptionHandler()) {
        std::set_terminate(uncaught_exception_handler);
        sonvale::setUncaughtExceptionHandler(uncaught_platform_exception_handler);
    }
    enabled_ = true;
    return true;
}

std::unique_ptr<TQCrashMachExceptionServer> TQCrashReporter::enableMachExceptionServerWithPreviousPortSetCallbackContextError(
    std::unique_ptr<TQCrashMachExceptionPortSet>* previous, mach_exception_callback callback, void* context,
    TQCrashReporterError* error) {
    namespace darwin = sonvale::darwin;
    // Guard exceptions come with every system this runs on: the Darwin version test that would
    // choose them holds here.
    const darwin::exception_mask_t mask = darwin::EXC_MASK_BAD_ACCESS | darwin::EXC_MASK_BAD_INSTRUCTION |
                                          darwin::EXC_MASK_ARITHMETIC | darwin::EXC_MASK_SOFTWARE |
                                          darwin::EXC_MASK_BREAKPOINT | darwin::EXC_MASK_GUARD;
    // Collects the server's own failure so that its underlying cause can be attached to the
    // reported error.
    TQCrashReporterError underlying;
    auto server = TQCrashMachExceptionServer::initWithCallBackContextError(callback, context, &underlying);
    if (server == nullptr) {
        crash_error_populate(error, TQCrashReporterErrorCode::OperatingSystem,
                             "Failed to instantiate the Mach exception server.", underlying.underlying);
        return nullptr;
    }
    const auto port = server->exceptionPortWithMaskError(mask, nullptr);
    if (port == nullptr) {
        crash_error_populate(error, TQCrashReporterErrorCode::OperatingSystem,
                             "Failed to instantiate the Mach exception port.");
        return nullptr;
    }
    // Registering replaces the task's handlers for `mask` and stores the replaced ones in
    // `*previous`; on any failure, the local `server` is destroyed on return.
    if (!port->registerForTaskPreviousPortSetError(darwin::mach_task_self(), previous, nullptr)) {
        crash_error_populate(error, TQCrashReporterErrorCode::OperatingSystem,
                             "Failed to set the target task's mach exception ports.");
        return nullptr;
    }
    return server;
}

bool TQCrashReporter::hasPendingCrashReport() const {
    std::error_code failure;
    // A filesystem error reads as no pending report.
    return std::filesystem::exists(crashReportPath_, failure);
}

std::optional<std::vector<std::uint8_t>> TQCrashReporter::loadPendingCrashReportData() const {
    return loadPendingCrashReportDataAndReturnError(nullptr);
}

std::optional<std::vector<std::uint8_t>>
TQCrashReporter::loadPendingCrashReportDataAndReturnError(TQCrashReporterError* error) const {
    std::string why;
    auto data = readReport(crashReportPath_, &why);
    if (data)
        return data;
    // An empty `why` is the missing-file case and is reported as `ENOENT`; any other reason sets
    // the file aside, and the message from `setFileAside` becomes the error. Both cases return
    // nullopt.
    if (why.empty()) {
        crash_error_populate_posix(error, ENOENT, "The file " + crashReportPath_ + " could not be read");
        return data;
    }
    crash_error_populate(error, TQCrashReporterErrorCode::OperatingSystem,
                         sonvale::setFileAside(crashReportPath_, "The pending crash report", why).line);
    return data;
}

bool TQCrashReporter::purgePendingCrashReport() {
    return purgePendingCrashReportAndReturnError(nullptr);
}

bool TQCrashReporter::purgePendingCrashReportAndReturnError(TQCrashReporterError* error) {
    // With no report present, `unlink` fails with `ENOENT` and this returns false.
    if (::unlink(crashReportPath_.c_str()) != 0) {
        crash_error_populate_posix(error, errno, "The file " + crashReportPath_ + " could not be removed");
        return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> TQCrashReporter::generateLiveReport() {
    return generateLiveReportAndReturnError(nullptr);
}

std::optional<std::vector<std::uint8_t>> TQCrashReporter::generateLiveReportAndReturnError(TQCrashReporterError* error) {
    return generateLiveReportWithThreadError(async::current_thread_id(), error);
}

std::optional<std::vector<std::uint8_t>> TQCrashReporter::generateLiveReportWithThread(pid_t thread) {
    return generateLiveReportWithThreadError(thread, nullptr);
}

std::optional<std::vector<std::uint8_t>> TQCrashReporter::generateLiveReportWithThreadError(pid_t thread,
                                                                                           TQCrashReporterError* error) {
    std::string path = temporaryFolder() + "/live_crash_report.XXXXXX";
    // `mkstemp` replaces "XXXXXX" in place and opens the file exclusively.
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        crash_error_populate_posix(error, errno, "Failed to create temporary path");
        return std::nullopt;
    }
    async::crash_log_writer writer;
    // A local writer, so a live report never alters the crash-time writer or any exception it has
    // recorded.
    fillWriter(&writer, true);
    if (async::reporter_crash_context().threads == nullptr) {
        // Before enabling there is no thread source yet; it is prepared here and kept in the
        // shared context for later use.
        async::reporter_crash_context().threads = async::process_threads_prepare();
    }
    async::async_file file;
    async::async_file_init(&file, fd, async::kCrashReportSizeLimit);
    const async::crash_signal_facts facts{SIGTRAP, TRAP_TRACE, 0};
    const async::crash_signal_info signal{&facts, nullptr};
    tqcrash_error_t status;
    // For the calling thread, its registers must be captured first, and the report is written from
    // inside the capture callback; for any other thread, null state is passed and its state comes
    // from the thread source.
    if (thread == async::current_thread_id()) {
        live_write live{&writer, &file, &signal};
        status = async::thread_state_capture_current(writeWithCallerState, &live);
    } else {
        status = async::crash_log_write_report(&writer, thread, &async::process_image_list(), &file, &signal, nullptr,
                                               async::reporter_crash_context().threads);
    }
    // The results of flush and close are not checked; only the write status and the read-back
    // decide success.
    async::async_file_flush(&file);
    async::async_file_close(&file);

    std::optional<std::vector<std::uint8_t>> data;
    if (status != TQCRASH_ESUCCESS) {
        TQCrashLog("[TQCrashReporter] Write failed with error %s", tqcrash_strerror(status));
        crash_error_populate(error, TQCrashReporterErrorCode::Unknown, "Failed to write the crash report to disk");
    } else {
        std::string why;
        data = readReport(path, &why);
        if (!data) {
            crash_error_populate(error, TQCrashReporterErrorCode::Unknown, "Unable to open live crash report for reading");
        }
    }
    // The writer is freed and the temporary file is unlinked on every path after `mkstemp`
    // succeeds, so `data` is the only copy that remains.
    async::crash_log_writer_free(&writer);
    if (::unlink(path.c_str()) != 0) {
        TQCrashLog("[TQCrashReporter] Failure occured deleting live crash report: %s", std::strerror(errno));
    }
    return data;
}

void TQCrashReporter::setCrashCallbacks(const TQCrashReporterCallbacks* callbacks) {
    if (enabled_) {
        throw TQCrashReporterException("The crash reporter has already been enabled");
    }
    // `callbacks` must be non-null. Any version other than 0 prints to stderr and aborts instead
    // of returning an error.
    if (callbacks->version != 0) {
        std::fputs("[TQCrashReporter] callbacks->version == 0\n", stderr);
        std::abort();
    }
    TQCrashReporterCallbacks& shared = async::reporter_crash_callbacks();
    // Only `context` and `handleSignal` are copied into the shared callbacks read at crash time.
    shared.context = callbacks->context;
    shared.handleSignal = callbacks->handleSignal;
}

void TQCrashReporter::setCustomData(std::optional<std::vector<std::uint8_t>> data) {
    customData_ = std::move(data);
    // Before enabling, the data is only kept, and `fillWriter` hands it over during enabling;
    // afterwards the shared writer is updated at once, with null for an empty optional.
    if (enabled_) {
        async::crash_log_writer_set_custom_data(&async::reporter_crash_context().writer,
                                                customData_ ? &*customData_ : nullptr);
    }
}

} // namespace tqcrash
