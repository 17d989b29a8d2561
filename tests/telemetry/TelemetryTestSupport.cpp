/*
 * Shared helpers for the telemetry tests. A log handler records what the client logs and wakes
 * anyone waiting for a message. The fixtures reset the client's shared instances and run it on a
 * fake clock against a loopback server, with quit() and launch() standing for the end of one
 * process and the start of the next. The other helpers set up hostile conditions around the log
 * store. One forks a child that holds a SQLite transaction on the store. Another makes the store
 * read-only and, as root, drops to another user. A third mounts a small tmpfs that can be filled.
 * The last sets an environment variable and restores it afterwards.
 */
#include "tests/telemetry/TelemetryTestSupport.h"

#include "platform/system/HttpTransportCurl.h"
#include "telemetry/TQTMArchiverUtil.h"
#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMDependencyConfiguration.h"
#include "telemetry/TQTMDeviceTracker.h"
#include "telemetry/TQTMHttpClient.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMSessionContext.h"
#include "telemetry/TQTMTelemetry.h"
#include "telemetry/TQTM_Reachability.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"
#include "telemetry/TQTMUserIdContext.h"
#include "telemetry/TQTMUtility.h"

#include "tests/support/ManualNetworkReachability.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace sonvale::test {

LogCapture::LogCapture()
{
    // Appends under the mutex, then notifies after the lock is released, so waitFor() re-checks
    // its predicate as soon as a message arrives.
    TQTMLogger::setLogHandler([this](const TQTMLogMessageProvider& message, TQTMLogLevel level,
                                     const std::string& tag, const char*, const char*, uint32_t) {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back({level, tag, message()});
        }
        added_.notify_all();
    });
}

LogCapture::~LogCapture()
{
    // Flushes before swapping the handler back, so messages already queued still reach this
    // capture while it exists.
    TQTMLogger::flush();
    TQTMLogger::setLogHandler(TQTMLogger::defaultLogHandler());
    TQTMLogger::flush();
}

std::vector<LogCapture::Entry> LogCapture::entries() const
{
    // Flushing first makes the copy include everything logged before the call.
    TQTMLogger::flush();
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> LogCapture::messages() const
{
    std::vector<std::string> messages;
    for (const Entry& entry : entries())
        messages.push_back(entry.message);
    return messages;
}

size_t LogCapture::count(const std::string& message) const
{
    size_t found = 0;
    for (const Entry& entry : entries())
        found += entry.message == message;
    return found;
}

// No flush here: wait_for checks the predicate under the lock and returns false only after 60
// seconds without a match.
bool LogCapture::waitFor(const std::string& message) const
{
    const auto logged = [&] {
        return std::ranges::any_of(entries_, [&](const Entry& entry) { return entry.message == message; });
    };
    std::unique_lock lock(mutex_);
    return added_.wait_for(lock, std::chrono::seconds(60), logged);
}

void LogCapture::clear()
{
    TQTMLogger::flush();
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// The destructor resets the same shared instances, so no state leaks into the next test.
TelemetryTest::TelemetryTest()
{
    TQTMArchiverUtil::addAllowedTelemetryModuleClasses();
    TQTMTelemetry::resetSharedInstance();
    TQTMTelemetryUserDefaults::resetSharedInstance();
    TQTMDeviceTracker::resetSharedInstance();
    TQTMSessionContext::resetSharedInstance();
    TQTMUserIdContext::resetSharedInstance();
}

TelemetryTest::~TelemetryTest()
{
    TQTMTelemetry::resetSharedInstance();
    TQTMDeviceTracker::resetSharedInstance();
    TQTMSessionContext::resetSharedInstance();
    TQTMUserIdContext::resetSharedInstance();
    TQTMTelemetryUserDefaults::resetSharedInstance();
}

LoopbackTelemetryTest::LoopbackTelemetryTest()
{
    // The clock is installed before launch(), so the HTTP client made there and the session
    // context share the fake clock.
    TQTMDependencyConfiguration::setClock(&clock);
    TQTMSessionContext::setSharedClock(clock);
    launch();
}

LoopbackTelemetryTest::~LoopbackTelemetryTest()
{
    quit();
    TQTMDependencyConfiguration::setClock(nullptr);
}

void LoopbackTelemetryTest::launch()
{
    TQTMDependencyConfiguration::setHttpClient(TQTMHttpClient::create(
        std::make_unique<HttpTransportCurl>(),
        std::make_shared<TQTM_Reachability>(std::make_shared<ManualNetworkReachability>()), clock));
    TQTMTelemetry::setLogUrl(server.baseUrl());
}

// The empty sync block returns only after the log queue has run everything queued before it.
// dropServices() runs before the SDK's instance is reset.
void LoopbackTelemetryTest::quit()
{
    if (auto group = TQTMTelemetry::sharedInstance().channelGroup())
        group->logsDispatchQueue()->sync([] {});
    dropServices();
    TQTMTelemetry::resetSharedInstance();
    TQTMDependencyConfiguration::setHttpClient(nullptr);
}

std::filesystem::path logStoreFile()
{
    return TQTMUtility::telemetryDirectoryURL() / "Logs.sqlite";
}

HoldingProcess::HoldingProcess(const std::string& statements) : HoldingProcess(logStoreFile(), statements) {}

// `held` carries the child's "y" or "n" back to the parent. `letGo` blocks the child until the
// parent closes its write end. The child closes its own copy of that end, otherwise its read would
// never see end-of-file. The busy timeout lets the statements wait up to 5 s for the store. _exit
// skips the parent's exit handlers in the child.
HoldingProcess::HoldingProcess(const std::filesystem::path& file, const std::string& statements)
{
    int held[2];
    int letGo[2];
    // Closed on exec: a program started meanwhile must not hold the ends open.
    EXPECT_EQ(::pipe2(held, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(letGo, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(held[0]);
        ::close(letGo[1]); // its end of the pipe closes with the parent's
        sqlite3* db = nullptr;
        const bool locked =
            sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
            sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        (void)!::write(held[1], locked ? "y" : "n", 1);
        char ignored = 0;
        (void)!::read(letGo[0], &ignored, 1); // until release(), or the test's end
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(letGo[0]);
    letGo_ = letGo[1];
    char answer = 0;
    // Closing the parent's copy of held[1] above means this read returns 0, not blocks, if the
    // child dies without answering.
    EXPECT_EQ(::read(held[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y') << "the other process holds the file";
    ::close(held[0]);
}

void HoldingProcess::release()
{
    // Setting pid_ to -1 afterwards makes later calls, such as the destructor's, return at once.
    if (pid_ <= 0)
        return;
    ::close(letGo_);
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
}

namespace {

constexpr uid_t kUnprivileged = 65534;

} // namespace

// The file becomes 0444 and the folder 0555. Only as root is the home handed to kUnprivileged and
// the effective uid switched. dropped_ records whether that switch succeeded.
ReadOnlyStore::ReadOnlyStore(std::filesystem::path home, bool folderToo)
    : home_(std::move(home)), folderToo_(folderToo)
{
    EXPECT_EQ(::chmod(logStoreFile().c_str(), 0444), 0);
    if (folderToo_) {
        EXPECT_EQ(::chmod(logStoreFile().parent_path().c_str(), 0555), 0);
    }
    if (::geteuid() != 0)
        return;
    handHomeTo(kUnprivileged);
    dropped_ = ::seteuid(kUnprivileged) == 0;
}

ReadOnlyStore::~ReadOnlyStore()
{
    // Returns to uid 0 before giving the home back, since the unprivileged user could not chown
    // files to root; then the modes go back to 0700 and 0644.
    if (dropped_) {
        EXPECT_EQ(::seteuid(0), 0);
        handHomeTo(0);
    }
    if (folderToo_) {
        EXPECT_EQ(::chmod(logStoreFile().parent_path().c_str(), 0700), 0);
    }
    EXPECT_EQ(::chmod(logStoreFile().c_str(), 0644), 0);
}

void ReadOnlyStore::handHomeTo(uid_t user) const
{
    // lchown changes links themselves rather than their targets. The iterator skips `home_`
    // itself, hence the separate chown after it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_))
        EXPECT_EQ(::lchown(entry.path().c_str(), user, user), 0);
    EXPECT_EQ(::chown(home_.c_str(), user, user), 0);
}

SmallFileSystem::SmallFileSystem(size_t bytes)
    : folder_(TQTMUtility::telemetryDirectoryURL()), filler_(folder_ / "filler")
{
    // The mount point must exist before mount(). mounted_ stays false where mounting fails, for
    // instance without root.
    std::filesystem::create_directories(folder_);
    // A tmpfs is open to every user by default, and the client stores nothing in such a folder.
    const std::string options = "mode=0700,size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_) {
        // MNT_DETACH unmounts even while files on the tmpfs are still open.
        EXPECT_EQ(::umount2(folder_.c_str(), MNT_DETACH), 0);
    }
}

void SmallFileSystem::fill()
{
    std::ofstream filler(filler_, std::ios::binary);
    const std::string block(4096, 'x');
    // Writes 4096-byte blocks until the stream fails, which on the small tmpfs means no free byte
    // is left.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
        ;
}

void SmallFileSystem::makeRoom()
{
    std::filesystem::remove(filler_);
}

// name_ keeps the caller's pointer, not a copy, so that string must outlive this object. A null
// `value` unsets the variable.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    // Restores the earlier value, or removes the variable if it had none.
    if (old_)
        ::setenv(name_, old_->c_str(), 1);
    else
        ::unsetenv(name_);
}

} // namespace sonvale::test
