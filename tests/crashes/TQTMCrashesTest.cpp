/*
 * Drives the shared Crashes service through a whole client start against a loopback server on a
 * fake clock. Most tests first plant what a crashed run leaves, either a pending report built from
 * a live report or archived logs in the buffer folder. They also set any static handler, delegate
 * or stored choice before start(). The processing pass comes a second after the start, so
 * process() and flush() move the clock. The test then reads the logs the server received and the
 * files left under the telemetry folder. quit() and launch() give a second launch.
 */
#include "crashes/TQTMCrashes.h"

#include "crashcapture/TQCrashReporter.h"
#include "crashes/TQTMAppleErrorLog.h"
#include "crashes/TQTMCrashesDelegate.h"
#include "crashes/TQTMCrashesLogBuffer.h"
#include "crashes/TQTMErrorAttachmentLog.h"
#include "crashes/TQTMErrorReport.h"
#include "crashes/TQTMExceptionModel.h"
#include "crashes/TQTMWrapperCrashesHelper.h"
#include "crashes/TQTMWrapperException.h"
#include "crashes/TQTMWrapperExceptionManager.h"
#include "telemetry/TQTMError.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/XdgPaths.h"
#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMDispatcherUtil.h"
#include "telemetry/TQTMLogWithProperties.h"
#include "telemetry/TQTMLogsDispatchQueue.h"
#include "telemetry/TQTMTelemetry.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"
#include "telemetry/TQTMUtility.h"

#include "tests/support/ManualExecutor.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <thread>

using namespace sonvale;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Passed to TQTMTelemetry::start by start().
constexpr const char* kSecret = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";

// The client with the shared Crashes service against a loopback server, on a fake clock, in a
// process of its own (each test is), so that the crash engine is enabled once.
class TQTMCrashesTest : public test::LoopbackTelemetryTest {
protected:
    // A processing pass still running on the global queue holds the service: it lets go before the
    // clock the service was made with goes with the fixture.
    ~TQTMCrashesTest() override
    {
        // A weak pointer lets the destructor watch the service without keeping it alive itself. It
        // polls every millisecond for at most ten seconds after quit() before failing.
        const std::weak_ptr<TQTMCrashes> service = TQTMCrashes::sharedInstance();
        quit();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!service.expired() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(service.expired()) << "the service is still held after the test";
    }

    // The crash engine of the first launch stays at a relaunch, as it does in one process.
    void dropServices() override { TQTMCrashes::resetSharedInstance(); }

    std::shared_ptr<TQTMCrashes> start()
    {
        // Returns the same shared instance that was handed to the client, so the test calls the
        // very service that was started.
        const auto crashes = TQTMCrashes::sharedInstance();
        TQTMTelemetry::start(kSecret, TQTMServiceList{crashes});
        return crashes;
    }

    // What a crash leaves in buffer slot `slot`: an event log; the buffer's folder.
    fs::path leaveBufferedEvent(size_t slot)
    {
        // Archived with the keyed archiver, so the start can read it back and re-enqueue it as an
        // event.
        auto log = std::make_shared<TQTMLogWithProperties>();
        log->setType("event");
        log->setTimestamp(clock.now());
        const fs::path folder = sonvaleTelemetryDir() / "crasheslogbuffer";
        fs::create_directories(folder);
        TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(
            "crasheslogbuffer/" + std::to_string(slot) + ".tmcrasheslogbuffer",
            *TQTMUtility::archiveKeyedData(log.get()), false, true);
        return folder;
    }

    // What the engine leaves when the process crashes: a report of this moment at its path.
    void leavePendingReport()
    {
        // The report directory is prepared first. Then the bytes of a live report are written
        // atomically at crashReportPath, where the next start looks for a pending report.
        tqcrash::TQCrashReporter reporter;
        ASSERT_TRUE(reporter.populateCrashReportDirectoryAndReturnError(nullptr));
        const auto bytes = reporter.generateLiveReport();
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(writeFileAtomically(reporter.crashReportPath(),
                                        std::string(bytes->begin(), bytes->end()))
                        .isOk());
    }
    static fs::path pendingReportPath() { return tqcrash::TQCrashReporter().crashReportPath(); }

    // Runs the processing pass a second after the start and waits for it.
    void process(TQTMCrashes& crashes)
    {
        // The fake clock otherwise stands still, so the pass set for a second after the start
        // would not run, and the call below would keep waiting.
        clock.advance(1s);
        crashes.unprocessedCrashReports();
    }
    // Lets the units' flush timers send what they hold.
    void flush()
    {
        // Waiting for an empty task on the dispatch queue lets the enqueueing queued before it
        // finish first. The advance that follows then finds the logs already in their units when
        // it fires the flush timers.
        TQTMTelemetry::sharedInstance().channelGroup()->logsDispatchQueue()->sync([] {});
        clock.advance(1s);
    }

    std::vector<nlohmann::json> sentLogsOfType(const std::string& type) const
    {
        // The server also receives logs of other types, start-service logs among them, so each
        // check picks one type.
        std::vector<nlohmann::json> logs;
        for (const nlohmann::json& log : sentLogs())
            if (log.at("type") == type)
                logs.push_back(log);
        return logs;
    }

    // The waiting reports, asked for on a thread of its own; nothing when no answer comes within a
    // generous safety limit (the caller would have been kept waiting for ever).
    static std::optional<TQTMCrashes::ErrorReports> waitingReports(std::shared_ptr<TQTMCrashes> crashes)
    {
        // The promise is shared with the detached thread, so a thread that answers after the limit
        // still has a promise to set once this function has returned.
        auto answer = std::make_shared<std::promise<TQTMCrashes::ErrorReports>>();
        auto answered = answer->get_future();
        // Detached, so a call that never returns does not hold the test at the end of this
        // function.
        std::thread([crashes, answer] { answer->set_value(crashes->unprocessedCrashReports()); }).detach();
        if (answered.wait_for(60s) != std::future_status::ready)
            return std::nullopt;
        return answered.get();
    }

    static std::vector<fs::path> filesIn(const std::string& folder)
    {
        std::vector<fs::path> files;
        // An error ends the loop quietly: a missing folder gives an empty list, which the tests
        // read as no files.
        std::error_code error;
        for (fs::directory_iterator it(sonvaleTelemetryDir() / folder, error), end;
             !error && it != end; it.increment(error))
            files.push_back(it->path());
        return files;
    }
};

} // namespace

TEST_F(TQTMCrashesTest, AFirstStartPreparesTheBufferAndHasNothingToProcess)
{
    const auto crashes = start();
    // No report was planted, so there is no last-session crash and no pass to wait for.
    EXPECT_FALSE(TQTMCrashes::hasCrashedInLastSession());
    EXPECT_FALSE(TQTMCrashes::lastSessionCrashReport());
    EXPECT_TRUE(crashes->unprocessedCrashReports().empty()); // does not wait
    EXPECT_EQ(logs.count("Crashes service has been enabled."), 1u);
    EXPECT_EQ(logs.count("Started crash service."), 1u);
    EXPECT_EQ(logs.count("Exception handler successfully initialized."), 1u);
    EXPECT_NE(crashes->crashReporter(), nullptr);
    EXPECT_TRUE(crashes->isMachExceptionHandlerEnabled());
    EXPECT_EQ(logs.count("Enabled Mach exception handler."), 1u);
    const auto group = TQTMTelemetry::sharedInstance().channelGroup();
    EXPECT_NE(group->channelUnitForGroupId("Crashes"), nullptr);
    EXPECT_NE(group->channelUnitForGroupId("CrashesBuffer"), nullptr);
    const auto buffer = filesIn("crasheslogbuffer");
    // The start leaves one empty file for each slot, kSlotCount files in all.
    EXPECT_EQ(buffer.size(), TQTMCrashesLogBuffer::kSlotCount);
    for (const fs::path& file : buffer)
        EXPECT_EQ(fs::file_size(file), 0u);

    // Enabling again configures nothing new.
    crashes->applyEnabledState(true);
    EXPECT_EQ(logs.count("Already configured TQCrashReporter."), 1u);
}

TEST_F(TQTMCrashesTest, TheLastRunsCrashIsCopiedAtStartAndSentASecondLater)
{
    // Planted before start(), so the start finds a pending report from the run before.
    leavePendingReport();
    const auto crashes = start();
    EXPECT_TRUE(TQTMCrashes::hasCrashedInLastSession());
    const auto report = TQTMCrashes::lastSessionCrashReport();
    ASSERT_TRUE(report);
    // The live report written by leavePendingReport carries SIGTRAP, and the same name later
    // reaches the sent log as osExceptionType.
    EXPECT_EQ(report->signal(), "SIGTRAP");
    // The start moves the pending report into the crashes folder: its path is gone and one copy is
    // there.
    EXPECT_FALSE(fs::exists(pendingReportPath()));
    EXPECT_EQ(filesIn("crashes").size(), 1u); // the copy, and no analyzer marker
    EXPECT_EQ(logs.count("The application crashed in the last session."), 1u);

    process(*crashes);
    flush();
    ASSERT_TRUE(server.waitForRequests(1));
    const auto sent = sentLogsOfType("appleError");
    ASSERT_EQ(sent.size(), 1u);
    // The sent log keeps the report's incident identifier as its id, which ties the copy made at
    // start to the log sent a second later.
    EXPECT_EQ(sent[0].at("id"), *report->incidentIdentifier());
    EXPECT_EQ(sent[0].at("osExceptionType"), "SIGTRAP");
    // Once sent, the copy is removed.
    EXPECT_TRUE(filesIn("crashes").empty());
    // The ordinary path is a quiet one: nothing went wrong, so nothing says it did.
    for (const auto& entry : logs.entries())
        EXPECT_LT(entry.level, TQTMLogLevelError) << entry.message;
}

TEST_F(TQTMCrashesTest, TwoReportsCopiedInTheSameSecondAreBothKeptAndSent)
{
    leavePendingReport();
    const auto crashes = start();
    // The clock has not moved, so this second report falls in the same second as the first.
    // Enabling again copies it beside the first, not over it.
    leavePendingReport();
    crashes->applyEnabledState(true);
    ASSERT_EQ(filesIn("crashes").size(), 2u);

    process(*crashes);
    flush();
    ASSERT_TRUE(server.waitForRequests(2));
    const auto sent = sentLogsOfType("appleError");
    ASSERT_EQ(sent.size(), 2u);
    // Two distinct ids show that neither copy replaced the other.
    EXPECT_NE(sent[0].at("id"), sent[1].at("id"));
}

TEST_F(TQTMCrashesTest, ReportsWaitForTheUserAndADiscardDeletesThem)
{
    leavePendingReport();
    std::atomic<int> asked = 0;
    // Returning true keeps the reports waiting for a decision; the handler counts how many it was
    // shown.
    TQTMCrashes::setUserConfirmationHandler([&](const TQTMCrashes::ErrorReports& reports) {
        asked += static_cast<int>(reports.size());
        return true;
    });
    const auto crashes = start();
    process(*crashes);
    // The pass asked once, about the one report, and kept both the report and its file.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(crashes->unprocessedCrashReports().size(), 1u);
    EXPECT_EQ(filesIn("crashes").size(), 1u);

    // Discard empties the waiting list and deletes the file, and the flush below sends no crash
    // log.
    TQTMCrashes::notifyWithUserConfirmation(TQTMUserConfirmationDiscard);
    EXPECT_TRUE(crashes->unprocessedCrashReports().empty());
    EXPECT_TRUE(filesIn("crashes").empty());
    flush();
    EXPECT_TRUE(sentLogsOfType("appleError").empty());
}

TEST_F(TQTMCrashesTest, AlwaysSendIsRememberedAndLaterReportsGoWithoutAsking)
{
    leavePendingReport();
    TQTMCrashes::setUserConfirmationHandler([](const TQTMCrashes::ErrorReports&) { return true; });
    auto crashes = start();
    process(*crashes);
    // Always sends the waiting report and stores true under kUserConfirmationKey; the stored value
    // outlives quit() and launch().
    TQTMCrashes::notifyWithUserConfirmation(TQTMUserConfirmationAlways);
    flush();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(TQTMTelemetryUserDefaults::shared()->objectForKey(TQTMCrashes::kUserConfirmationKey),
              nlohmann::json(true));

    quit();
    // A second launch in the same process. The handler is replaced, and the stored choice must
    // keep it from ever being called.
    launch();
    leavePendingReport();
    std::atomic<int> asked = 0;
    TQTMCrashes::setUserConfirmationHandler([&](const TQTMCrashes::ErrorReports&) {
        ++asked;
        return true;
    });
    crashes = start();
    process(*crashes);
    flush();
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(asked, 0);
    // Two crash logs in all: one from each launch.
    EXPECT_EQ(sentLogsOfType("appleError").size(), 2u);
}

TEST_F(TQTMCrashesTest, AConfirmationBeforeTheProcessingPassIsRefused)
{
    leavePendingReport();
    // The clock has not moved, so the pass has not run and nothing is waiting for a decision.
    start();
    TQTMCrashes::notifyWithUserConfirmation(TQTMUserConfirmationAlways);
    EXPECT_EQ(logs.count("Incorrect usage of notifyWithUserConfirmation: it should only be called "
                         "from userConfirmationHandler. For more information refer to the "
                         "documentation."),
              1u);
    // Refused means Always is not stored under kUserConfirmationKey.
    EXPECT_FALSE(TQTMTelemetryUserDefaults::shared()->objectForKey(TQTMCrashes::kUserConfirmationKey));
}

TEST_F(TQTMCrashesTest, DisablingRemovesEveryCrashFile)
{
    // The first report is copied at start, and the second stays pending beside a non-empty buffer
    // slot and a memory warning flag. Disabling thus has each kind of crash file to remove.
    leavePendingReport();
    const auto crashes = start();
    ASSERT_EQ(filesIn("crashes").size(), 1u);
    leavePendingReport();
    TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(
        "crasheslogbuffer/7.tmcrasheslogbuffer", {1, 2, 3}, false, true);
    TQTMTelemetryUserDefaults::shared()->setObjectForKey(true, TQTMCrashes::kMemoryWarningKey);

    // Disabling removes the crashes folder itself, the pending report, the contents of every
    // buffer slot and the memory warning flag.
    crashes->serviceSetEnabled(false);
    EXPECT_FALSE(fs::exists(sonvaleTelemetryDir() / "crashes"));
    EXPECT_FALSE(fs::exists(pendingReportPath()));
    for (const fs::path& file : filesIn("crasheslogbuffer"))
        EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_FALSE(TQTMTelemetryUserDefaults::shared()->objectForKey(TQTMCrashes::kMemoryWarningKey));
    EXPECT_EQ(logs.count("Crashes service has been disabled."), 1u);
    EXPECT_FALSE(crashes->isEnabled());

    // The pass a second later finds the service off and discards what is left.
    clock.advance(1s);
    // waitFor gives the pass time to write its line before the count shows the line was written
    // once.
    EXPECT_TRUE(logs.waitFor("Crashes service is disabled; discard all crash reports"));
    EXPECT_EQ(logs.count("Crashes service is disabled; discard all crash reports"), 1u);
}

TEST_F(TQTMCrashesTest, AServiceStartedDisabledHasNoReportsWaitingAndAnswersAtOnce)
{
    leavePendingReport();
    // The stored enabled flag is false before the start, so the service starts off.
    TQTMTelemetryUserDefaults::shared()->setObjectForKey(false, TQTMCrashes::sharedInstance()->isEnabledKey());
    const auto crashes = start();
    // waitingReports gives up after 60 seconds. An answer within that limit must be empty although
    // a report was left.
    const auto waiting = waitingReports(crashes);
    ASSERT_TRUE(waiting) << "the caller is kept waiting";
    EXPECT_TRUE(waiting->empty());
}

TEST_F(TQTMCrashesTest, DisablingBeforeTheProcessingPassReleasesACallerWaitingForIt)
{
    leavePendingReport();
    const auto crashes = start();
    // Asked while the pass is still to come (the clock stands still): the disable must end the wait.
    auto answer = std::async(std::launch::async, [crashes] { return waitingReports(crashes); });
    // The call waits on another thread, so this thread is free to disable the service. The answer
    // must then come, and be empty.
    crashes->serviceSetEnabled(false);
    const auto waiting = answer.get();
    ASSERT_TRUE(waiting) << "the caller is kept waiting";
    EXPECT_TRUE(waiting->empty());
}

TEST_F(TQTMCrashesTest, BufferedLogsOfACrashedRunAreSentOnceAndTheirFilesEmptied)
{
    // A valid event marked "buffered" goes to slot 5, and a single byte that no log deserializes
    // from goes to slot 6.
    auto log = std::make_shared<TQTMLogWithProperties>();
    log->setType("event");
    log->setTimestamp(clock.now());
    log->setProperties(TQTMLogWithProperties::Properties{{"mark", "buffered"}});
    fs::create_directories(sonvaleTelemetryDir() / "crasheslogbuffer");
    TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(
        "crasheslogbuffer/5.tmcrasheslogbuffer", *TQTMUtility::archiveKeyedData(log.get()), false,
        true);
    TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(
        "crasheslogbuffer/6.tmcrasheslogbuffer", {'x'}, false, true); // damaged

    start();
    // The start re-enqueues the good log, reports the failed one once, and empties both slot
    // files.
    EXPECT_EQ(logs.count("Re-enqueueing buffered log, type: event."), 1u);
    EXPECT_EQ(logs.count("Deserialization failed for log: The log deserialized to NULL."), 1u);
    const fs::path folder = sonvaleTelemetryDir() / "crasheslogbuffer";
    EXPECT_EQ(fs::file_size(folder / "5.tmcrasheslogbuffer"), 0u);
    // Kept aside and emptied: no later start reads it again.
    EXPECT_EQ(fs::file_size(folder / "6.tmcrasheslogbuffer"), 0u);
    // The copy set aside holds the single damaged byte.
    EXPECT_EQ(fs::file_size(folder / "6.tmcrasheslogbuffer.damaged-1"), 1u);

    flush();
    ASSERT_TRUE(server.waitForRequests(1));
    const auto sent = sentLogsOfType("event");
    ASSERT_EQ(sent.size(), 1u);
    // The mark shows that the buffered log itself was sent, once.
    EXPECT_EQ(sent[0].at("properties").at("mark"), "buffered");
}

// What belongs to no slot in the buffer folder was written by no crash of ours, and none will
// rewrite it: the start removes it unread, in one line, instead of reading it at every start. The
// slots' files and the copies set aside stay.
TEST_F(TQTMCrashesTest, FilesOfTheBufferFolderThatBelongToNoSlotAreRemovedUnread)
{
    const fs::path folder = leaveBufferedEvent(5);
    const std::string junk(4096, 'j');
    // Six stray files and one folder make 7 entries, the count in the removal line. The damaged
    // copy of slot 7 is not counted and stays.
    const std::vector<std::string> strangers = {"60.tmcrasheslogbuffer", "05.tmcrasheslogbuffer",
                                                "1000.tmcrasheslogbuffer", "junk.tmcrasheslogbuffer",
                                                "99.targettoken", "notes.txt"};
    for (const std::string& name : strangers)
        std::ofstream(folder / name) << junk;
    // A folder with something inside; the removal takes it whole.
    fs::create_directories(folder / "folder.tmcrasheslogbuffer" / "inside");
    const fs::path setAside = folder / "7.tmcrasheslogbuffer.damaged-1";
    std::ofstream(setAside) << junk;

    start();
    EXPECT_EQ(logs.count("Re-enqueueing buffered log, type: event."), 1u);
    EXPECT_EQ(logs.count("Removed 7 file(s) of the crash log buffer folder that belong to no slot."), 1u);
    EXPECT_EQ(logs.count("Deserialization failed for log: The log deserialized to NULL."), 0u);
    for (const std::string& name : strangers)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / "folder.tmcrasheslogbuffer"));
    EXPECT_TRUE(fs::exists(setAside));
    // The real slot 5 was still read and emptied.
    EXPECT_EQ(fs::file_size(folder / "5.tmcrasheslogbuffer"), 0u);
}

// What no crash of ours wrote in a slot's place (a pipe, a folder, a device, a file larger than a
// log) neither holds the start nor is read: it is set aside with one line saying why, the slot
// gets an empty file again, and the buffered log beside it is sent.
TEST_F(TQTMCrashesTest, WhatNoCrashWroteInABufferSlotIsSetAsideUnread)
{
    struct Case {
        const char* name;
        void (*plant)(const fs::path&);
        const char* why;
    };
    const Case cases[] = {
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is not a regular file"},
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "it is a folder"},
        {"link to the zero device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "it is not a regular file"},
        {"file larger than a log",
         [](const fs::path& p) {
             std::ofstream{p};
             // kMaxLogBytes + 1 is one byte over the limit. Resizing fills the file with zeros, so
             // only its size marks it.
             fs::resize_file(p, TQTMCrashesLogBuffer::kMaxLogBytes + 1);
         },
         "it is larger than"},
    };
    // Slot 0 holds a good event that must still be sent. Case n takes slot n + 1.
    const fs::path folder = leaveBufferedEvent(0);
    for (size_t n = 0; n < std::size(cases); ++n)
        cases[n].plant(folder / (std::to_string(n + 1) + ".tmcrasheslogbuffer"));

    start();
    EXPECT_EQ(logs.count("Re-enqueueing buffered log, type: event."), 1u);
    const std::vector<std::string> said = logs.messages();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].name);
        const fs::path slot = folder / (std::to_string(n + 1) + ".tmcrasheslogbuffer");
        const fs::path aside = slot.string() + ".damaged-1";
        std::error_code ignored;
        // symlink_status looks at the entry itself, so a link set aside counts as present whatever
        // it points to. The slot must be a regular file again, not a link.
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside, ignored)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(slot, ignored)));
        EXPECT_EQ(fs::file_size(slot, ignored), 0u);
        // Exactly one line names the slot, the reason and the quoted set-aside path.
        EXPECT_EQ(std::ranges::count_if(said,
                                        [&](const std::string& line) {
                                            return line.find(slot.string()) != std::string::npos &&
                                                   line.find(cases[n].why) != std::string::npos &&
                                                   line.find("set aside as \"" + aside.string() + "\"") !=
                                                       std::string::npos;
                                        }),
                  1);
    }
    flush();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(sentLogsOfType("event").size(), 1u);
}

TEST_F(TQTMCrashesTest, OnlyOrdinaryLogsEnterTheBuffer)
{
    const auto crashes = start();
    // The start-service log has been stored and has left the buffer.
    TQTMTelemetry::sharedInstance().channelGroup()->logsDispatchQueue()->sync([] {});
    // The service's own channel unit; the callbacks below are called on it as the channel would
    // call them.
    const auto unit = crashes->channelUnit();
    auto ordinary = std::make_shared<TQTMLogWithProperties>();
    ordinary->setType("event");
    auto crash = std::make_shared<TQTMAppleErrorLog>();
    auto attachment = std::make_shared<TQTMErrorAttachmentLog>();
    // A crash log and an attachment are prepared first. Every slot stays free, so neither enters
    // the buffer.
    crashes->channelDidPrepareLogInternalIdFlags(*unit, crash, "crash", 2);
    crashes->channelDidPrepareLogInternalIdFlags(*unit, attachment, "attachment", 1);
    for (size_t i = 0; i < TQTMCrashesLogBuffer::kSlotCount; ++i)
        EXPECT_TRUE(TQTMCrashesLogBuffer::isSlotFree(i));
    crashes->channelDidPrepareLogInternalIdFlags(*unit, ordinary, "ordinary", 1);
    // The ordinary log takes slot 0, the lowest free one.
    EXPECT_FALSE(TQTMCrashesLogBuffer::isSlotFree(0));
    // Stored: the slot is free again, and its file, written by no crash, stays as it was.
    crashes->channelDidCompleteEnqueueingLogInternalId(*unit, ordinary, "ordinary");
    EXPECT_TRUE(TQTMCrashesLogBuffer::isSlotFree(0));
    EXPECT_TRUE(fs::exists(TQTMCrashesLogBuffer::logFilePath(0)));
}

// Handled errors and attachments.

TEST_F(TQTMCrashesTest, AttachmentsUpToTheSizeLimitAreSentOneByteMoreIsRefused)
{
    const auto crashes = start();
    // 7 MiB, or 7340032 bytes, the limit named in the refusal line.
    constexpr size_t kLimit = 7 * 1024 * 1024;
    auto atTheLimit = TQTMErrorAttachmentLog::attachmentWithBinaryFilenameContentType(
        TQTMErrorAttachmentLog::Data(kLimit, 'a'), "fits.bin", "application/octet-stream");
    // This id is replaced by the one passed to sendErrorAttachmentsWithIncidentIdentifier.
    atTheLimit->setErrorId("another incident");
    auto aboveTheLimit = TQTMErrorAttachmentLog::attachmentWithBinaryFilenameContentType(
        TQTMErrorAttachmentLog::Data(kLimit + 1, 'b'), "big.bin", "application/octet-stream");
    crashes->sendErrorAttachmentsWithIncidentIdentifier({atTheLimit, aboveTheLimit}, "incident-1");
    flush();

    ASSERT_TRUE(server.waitForRequests(1));
    const auto sent = sentLogsOfType("errorAttachment");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("fileName"), "fits.bin");
    EXPECT_EQ(sent[0].at("errorId"), "incident-1"); // whatever it held before
    // Sent as base64, where each group of three bytes, rounded up, becomes four characters.
    // (7340032 + 2) / 3 = 2446678 groups give 9786712 characters.
    EXPECT_EQ(sent[0].at("data").get<std::string>().size(), (kLimit + 2) / 3 * 4);
    // One byte over the limit, 7340033, is dropped with one line and never sent.
    EXPECT_EQ(logs.count("Discarding attachment with size above 7340032 bytes: size=7340033, fileName=big.bin."),
              1u);
}

TEST_F(TQTMCrashesTest, AttachmentsWithoutDataOrContentTypeAreRefused)
{
    const auto crashes = start();
    const auto empty =
        TQTMErrorAttachmentLog::attachmentWithBinaryFilenameContentType({}, "empty.bin", "application/octet-stream");
    const auto untyped = TQTMErrorAttachmentLog::attachmentWithBinaryFilenameContentType({1, 2}, "untyped.bin", {});
    // Having no data fails validation on its own, before any sending.
    EXPECT_FALSE(TQTMCrashes::validatePropertiesForAttachment(*empty));
    crashes->sendErrorAttachmentsWithIncidentIdentifier({empty, untyped}, "incident-2");
    flush();
    // One line for each refused attachment, two in all, and nothing reaches the server.
    EXPECT_EQ(logs.count("Not all required fields are present in TQTMErrorAttachmentLog."), 2u);
    EXPECT_TRUE(sentLogsOfType("errorAttachment").empty());
}

TEST_F(TQTMCrashesTest, AHandledErrorIsSentWithItsPropertiesAndAttachments)
{
    start();
    // Each call returns the id the error was given, and the two ids must differ.
    const auto errorId = TQTMCrashes::trackErrorWithPropertiesAttachments(
        TQTMError{"com.telquor.sonvale.Converter", 7, "disk full"}, TQTMCrashes::Properties{{"stage", "encode"}},
        TQTMCrashes::Attachments{TQTMErrorAttachmentLog::attachmentWithTextFilename("log text", "log.txt")});
    ASSERT_TRUE(errorId);
    const auto withoutProperties = TQTMCrashes::trackErrorWithPropertiesAttachments(
        TQTMError{"com.telquor.sonvale.Converter", 8, "no audio"}, TQTMCrashes::Properties{}, std::nullopt);
    ASSERT_TRUE(withoutProperties);
    EXPECT_NE(*errorId, *withoutProperties);
    flush();

    // Waits for three requests before reading what they carried: two handled errors and the one
    // attachment.
    ASSERT_TRUE(server.waitForRequests(3));
    const auto errors = sentLogsOfType("handledError");
    ASSERT_EQ(errors.size(), 2u);
    // The order of arrival is not fixed, so the two logs are told apart by id.
    const auto& first = errors[0].at("id") == *errorId ? errors[0] : errors[1];
    const auto& second = errors[0].at("id") == *errorId ? errors[1] : errors[0];
    EXPECT_EQ(first.at("exception").at("type"), "com.telquor.sonvale.Converter");
    EXPECT_EQ(first.at("properties"), nlohmann::json({{"stage", "encode"}}));
    // Empty properties are left out of the sent log rather than sent as an empty object.
    EXPECT_FALSE(second.contains("properties"));
    const auto attachments = sentLogsOfType("errorAttachment");
    ASSERT_EQ(attachments.size(), 1u);
    // The attachment carries the id of the error it was tracked with.
    EXPECT_EQ(attachments[0].at("errorId"), *errorId);
}

TEST_F(TQTMCrashesTest, NoHandledErrorWhileTheServiceIsDisabled)
{
    const auto crashes = start();
    crashes->serviceSetEnabled(false);
    // Tracking while disabled gives no id.
    EXPECT_FALSE(TQTMCrashes::trackErrorWithPropertiesAttachments(TQTMError{"domain", 1, "text"}, std::nullopt,
                                                                 std::nullopt));
    // A report can still be built while disabled. It takes the given id, the service's start time,
    // the clock's present time and a process id of 0.
    const auto report = crashes->buildHandledErrorReportWithErrorID("handled-1");
    EXPECT_EQ(report->incidentIdentifier(), "handled-1");
    EXPECT_EQ(report->appStartTime(), crashes->appStartTime());
    EXPECT_EQ(report->appErrorTime(), clock.now());
    EXPECT_EQ(report->appProcessIdentifier(), 0u);
}

// Wrapper exceptions.

namespace {

// The exception is given this process's id, so the next launch can pair it with the report saved
// from the same process.
TQTMWrapperException wrapperExceptionOfThisProcess()
{
    TQTMWrapperException exception;
    exception.setModelException(
        TQTMExceptionModel::initWithTypeExceptionMessageStackTrace("WrapperError", "from the wrapper", std::nullopt));
    exception.setProcessId(::getpid());
    return exception;
}

} // namespace

TEST_F(TQTMCrashesTest, AWrapperExceptionSavedAtCrashTimeTravelsWithTheNextCrashLog)
{
    auto crashes = start();
    // Saves the exception and writes a crash report of this moment at the pending report path, in
    // one call.
    TQTMWrapperExceptionManager::saveWrapperExceptionAndCrashReport(wrapperExceptionOfThisProcess());
    EXPECT_EQ(logs.count("Crash report was saved successfully at path " + pendingReportPath().string()), 1u);

    // Relaunch in the same process: the start finds both the pending report and the saved
    // exception.
    quit();
    launch();
    crashes = start();
    const auto report = TQTMCrashes::lastSessionCrashReport();
    ASSERT_TRUE(report);
    // Paired with the report of its process: the last-saved file gives way to one of the incident.
    EXPECT_EQ(filesIn("crasheswrapperexceptions"),
              std::vector<fs::path>{sonvaleTelemetryDir() / "crasheswrapperexceptions" / *report->incidentIdentifier()});

    process(*crashes);
    flush();
    ASSERT_TRUE(server.waitForRequests(1));
    const auto sent = sentLogsOfType("appleError");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("exception").at("type"), "WrapperError");
    // Once it has been sent with the crash log, the paired file is removed.
    EXPECT_TRUE(filesIn("crasheswrapperexceptions").empty());
}

TEST_F(TQTMCrashesTest, WithoutASavedWrapperExceptionTheCrashLogHasNone)
{
    leavePendingReport();
    const auto crashes = start();
    EXPECT_GE(logs.count("Exception data report doesn't exist on disk. File name: last_saved_wrapper_exception"), 1u);
    process(*crashes);
    flush();
    ASSERT_TRUE(server.waitForRequests(1));
    const auto sent = sentLogsOfType("appleError");
    ASSERT_EQ(sent.size(), 1u);
    // Without the saved file, the crash log has no exception field at all.
    EXPECT_FALSE(sent[0].contains("exception"));
}

TEST_F(TQTMCrashesTest, AWrapperKeepsOnlyTheReportsItListsWaiting)
{
    leavePendingReport();
    const auto crashes = start();
    leavePendingReport();
    crashes->applyEnabledState(true);
    // With automatic processing off, the pass lists both reports and waits for the wrapper to
    // choose.
    TQTMWrapperCrashesHelper::setAutomaticProcessing(false);
    process(*crashes);
    const auto waiting = TQTMWrapperCrashesHelper::unprocessedCrashReports();
    ASSERT_EQ(waiting.size(), 2u);
    ASSERT_EQ(filesIn("crashes").size(), 2u);

    // The listed id is the one kept waiting; the other report and its file are removed.
    EXPECT_FALSE(TQTMWrapperCrashesHelper::sendCrashReportsOrAwaitUserConfirmationForFilteredIds(
        {*waiting[1]->incidentIdentifier()}));
    const auto kept = crashes->unprocessedCrashReports();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->incidentIdentifier(), waiting[1]->incidentIdentifier());
    EXPECT_EQ(filesIn("crashes").size(), 1u);

    logs.clear();
    // An empty list keeps nothing, so the list and the folder are emptied. No awaiting line is
    // expected after the clear.
    TQTMWrapperCrashesHelper::sendCrashReportsOrAwaitUserConfirmationForFilteredIds({});
    EXPECT_TRUE(crashes->unprocessedCrashReports().empty());
    EXPECT_TRUE(filesIn("crashes").empty());
    EXPECT_EQ(logs.count("Automatic crash processing is disabled and \"AlwaysSend\" is false. Awaiting user "
                         "confirmation."),
              0u);
    flush();
    // None of the reports was sent along the way.
    EXPECT_TRUE(sentLogsOfType("appleError").empty());
}

TEST_F(TQTMCrashesTest, AskingFromTheMainThreadAsksThereInsteadOfWaitingForItself)
{
    leavePendingReport();
    std::atomic<int> asked = 0;
    std::thread::id askedOn;
    // The handler records the thread it runs on and returns true, so the report stays waiting
    // after it.
    TQTMCrashes::setUserConfirmationHandler([&](const TQTMCrashes::ErrorReports&) {
        ++asked;
        askedOn = std::this_thread::get_id();
        return true;
    });
    const auto crashes = start();
    // Off for the pass, which then keeps the report without asking.
    TQTMWrapperCrashesHelper::setAutomaticProcessing(false);
    process(*crashes);
    ASSERT_EQ(crashes->unprocessedCrashReports().size(), 1u);

    // This thread now plays the main thread, and the decision is asked for on it.
    const auto main = std::make_shared<ManualExecutor>();
    // With this thread set as the main thread, a call made on it asks the handler in place rather
    // than handing the question to the main thread and waiting for itself.
    TQTMDispatcherUtil::setMainThreadExecutor(main);
    TQTMWrapperCrashesHelper::setAutomaticProcessing(true);
    TQTMWrapperCrashesHelper::sendCrashReportsOrAwaitUserConfirmationForFilteredIds(
        {*crashes->unprocessedCrashReports()[0]->incidentIdentifier()});
    TQTMDispatcherUtil::setMainThreadExecutor(nullptr);

    EXPECT_EQ(asked, 1);
    // The handler ran on this thread, the one set as the main thread.
    EXPECT_EQ(askedOn, std::this_thread::get_id());
    EXPECT_EQ(crashes->unprocessedCrashReports().size(), 1u); // the handler took the decision
}

TEST_F(TQTMCrashesTest, TheWrapperSetupDelegateDecidesOnTheUncaughtExceptionHandler)
{
    struct SetupDelegate final : TQTMCrashHandlerSetupDelegate {
        // Answering false keeps the uncaught exception handler from being installed, and the log
        // line below says so. The other two calls are recorded in the order they come.
        std::optional<bool> shouldEnableUncaughtExceptionHandler() override { return false; }
        void willSetUpCrashHandlers() override { calls.push_back("will"); }
        void didSetUpCrashHandlers() override { calls.push_back("did"); }
        std::vector<std::string> calls;
    };
    const auto delegate = std::make_shared<SetupDelegate>();
    TQTMWrapperCrashesHelper::setCrashHandlerSetupDelegate(delegate);
    start();
    TQTMWrapperCrashesHelper::setCrashHandlerSetupDelegate({});
    // Both calls came during start(), will before did.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"will", "did"}));
    EXPECT_EQ(logs.count("EnableUncaughtExceptionHandler is set to NO, we're running in a managed runtime."), 1u);
}

TEST_F(TQTMCrashesTest, WithoutAutomaticProcessingReportsWaitUnaskedUntilConfirmed)
{
    leavePendingReport();
    std::atomic<int> asked = 0;
    TQTMCrashes::setUserConfirmationHandler([&](const TQTMCrashes::ErrorReports&) {
        ++asked;
        return false;
    });
    // Set on the shared instance before start(), so the very first pass runs without automatic
    // processing.
    TQTMCrashes::sharedInstance()->setAutomaticProcessingEnabled(false);
    const auto crashes = start();
    process(*crashes);
    // Not asked although a handler is set: with automatic processing off, the report is stored for
    // later.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(crashes->unprocessedCrashReports().size(), 1u);
    EXPECT_TRUE(std::ranges::any_of(logs.messages(), [](const std::string& message) {
        return message.starts_with("Automatic crash processing is disabled, storing the crash "
                                   "report for later processing");
    }));

    // SendOnce sends the stored report and removes its file.
    TQTMCrashes::notifyWithUserConfirmation(TQTMUserConfirmationSendOnce);
    flush();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(sentLogsOfType("appleError").size(), 1u);
    EXPECT_TRUE(filesIn("crashes").empty());
}

namespace {

// Keeps the reports it is asked about when `keep` says so, and tells when a crash log was sent.
class SortingDelegate final : public TQTMCrashesDelegate {
public:
    // keep_ is the answer given for every report asked about. sent receives a report's incident
    // identifier once that report is sent, or an empty string when it has none.
    explicit SortingDelegate(bool keep) : keep_(keep) {}
    bool crashesShouldProcessErrorReport(TQTMCrashes&, const TQTMErrorReport&) override
    {
        return keep_;
    }
    void crashesDidSucceedSendingErrorReport(TQTMCrashes&, const TQTMErrorReport& report) override
    {
        sent.set_value(report.incidentIdentifier().value_or(""));
    }
    std::promise<std::string> sent;

private:
    bool keep_;
};

} // namespace

TEST_F(TQTMCrashesTest, TheDelegateSortsReportsAndHearsOfTheirSending)
{
    leavePendingReport();
    const auto discarding = std::make_shared<SortingDelegate>(false);
    // Set on the class before start(); it answers no for the planted report.
    TQTMCrashes::setDelegate(discarding);
    auto crashes = start();
    process(*crashes);
    // Discarded at the pass: nothing waits and the copy is gone.
    EXPECT_TRUE(crashes->unprocessedCrashReports().empty());
    EXPECT_TRUE(filesIn("crashes").empty());
    EXPECT_TRUE(std::ranges::any_of(logs.messages(), [](const std::string& message) {
        return message.starts_with("shouldProcessErrorReport returned NO, discard the crash report");
    }));

    quit();
    launch();
    leavePendingReport();
    // The second launch replaces the delegate with one that keeps reports.
    const auto keeping = std::make_shared<SortingDelegate>(true);
    TQTMCrashes::setDelegate(keeping);
    crashes = start();
    // Read before the pass, so it can be compared with the id the delegate hears.
    const std::string incident = *TQTMCrashes::lastSessionCrashReport()->incidentIdentifier();
    process(*crashes);
    flush();
    auto sent = keeping->sent.get_future();
    // Allows up to 60 seconds for the sending to succeed and the delegate to hear of it.
    ASSERT_EQ(sent.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(sent.get(), incident);
}
