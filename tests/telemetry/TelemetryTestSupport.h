#pragma once

#include "telemetry/TQTMLogger.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempHome.h"
#include "tests/telemetry/LoopbackServer.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonvale::test {

// Collects what the telemetry client logs, for the life of the object.
class LogCapture {
public:
    struct Entry {
        TQTMLogLevel level;
        std::string tag;
        std::string message;
    };

    LogCapture();
    ~LogCapture();

    // Everything logged so far (waits for the logger queue first).
    std::vector<Entry> entries() const;
    std::vector<std::string> messages() const;
    size_t count(const std::string& message) const;
    // Waits until the message has been logged (a generous safety limit, not a timing); false when
    // it never was.
    bool waitFor(const std::string& message) const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<Entry> entries_;
};

// A temporary home, the model classes registered for archives and fresh shared instances.
class TelemetryTest : public ::testing::Test {
protected:
    TelemetryTest();
    ~TelemetryTest() override;

    TempHome home;
    LogCapture logs;
};

// The whole client on a fake clock against a loopback server, over the real files of the temporary
// home (the log store's "Logs.sqlite" among them). The fixture launches at once; a test may quit()
// and launch() again to see what the next process finds.
class LoopbackTelemetryTest : public TelemetryTest {
protected:
    LoopbackTelemetryTest();
    ~LoopbackTelemetryTest() override;

    // A new process as far as the client can tell: an HTTP client over libcurl and the fake
    // clock, sending to the server; the next start makes fresh instances over the same files.
    void launch();
    // The end of that process: lets the log queue finish its work, drops the services
    // (dropServices()) and the SDK's instance. Harmless when called again.
    void quit();
    // Drops the shared instances of the services the test started; quit() calls it before the SDK
    // goes. A fixture that overrides it calls quit() from its own destructor.
    virtual void dropServices() {}

    std::vector<nlohmann::json> sentLogs() const { return logsSentTo(server); }

    FakeClock clock;
    LoopbackServer server;
};

// The log store's file in the telemetry folder of the current home.
std::filesystem::path logStoreFile();

// Another process holds the log store's write lock, as a sqlite3 shell left inside BEGIN EXCLUSIVE
// does, until release().
class HoldingProcess final {
public:
    explicit HoldingProcess(const std::string& statements = "BEGIN EXCLUSIVE;");
    // The same on the store at `file`, another home's.
    HoldingProcess(const std::filesystem::path& file, const std::string& statements);
    ~HoldingProcess() { release(); }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    // Ends the transaction and the process.
    void release();

private:
    pid_t pid_ = -1;
    int letGo_ = -1;
};

// The log store's file (or, with `folderToo`, its folder as well) may not be written: made
// read-only, and where the test runs as root (who may write anything) the rest of the run, and
// the children it starts, go on as an unprivileged user who owns the home.
class ReadOnlyStore final {
public:
    explicit ReadOnlyStore(std::filesystem::path home, bool folderToo = false);
    ~ReadOnlyStore();
    ReadOnlyStore(const ReadOnlyStore&) = delete;
    ReadOnlyStore& operator=(const ReadOnlyStore&) = delete;

private:
    void handHomeTo(uid_t user) const;

    std::filesystem::path home_;
    bool folderToo_;
    bool dropped_ = false;
};

// A file system of `bytes` mounted over the telemetry folder for the life of the object (where
// mounting is allowed: as root).
class SmallFileSystem final {
public:
    explicit SmallFileSystem(size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    // Takes every free byte.
    void fill();
    void makeRoom();

private:
    std::filesystem::path folder_;
    std::filesystem::path filler_;
    bool mounted_ = false;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace sonvale::test
