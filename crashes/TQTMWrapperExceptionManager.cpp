/*
 * Keeps wrapper exceptions as files under the crash module's wrapper-exceptions folder and ties
 * one to the crash report of the process that threw it. saveWrapperExceptionAndCrashReport writes
 * the exception under kLastSavedFileName and writes a live crash report. At a later start,
 * correlateLastSavedWrapperExceptionToReport takes that file away, resaves the exception under the
 * incident id of the report whose process id matches, and records the pair in memory.
 * loadWrapperExceptionWithUUIDString serves that pair from memory, else from the file named by the
 * UUID. gMutex guards the reporter pointer and the in-memory map; file work runs outside it.
 */
#include "crashes/TQTMWrapperExceptionManager.h"

#include "crashcapture/TQCrashReporter.h"
#include "crashes/TQTMCrashes.h"
#include "crashes/TQTMErrorReport.h"
#include "crashes/TQTMWrapperException.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMUtility.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace {

std::mutex gMutex;
// Null until setCrashReporter is called; saving a crash report fails while it is null.
tqcrash::TQCrashReporter* gCrashReporter = nullptr;
// Incident identifier to the exception paired with that report in this run.
std::map<std::string, std::shared_ptr<TQTMWrapperException>>& pairedExceptions()
{
    // A function-local static, so the map is built on first use; entries are only ever added.
    static std::map<std::string, std::shared_ptr<TQTMWrapperException>> exceptions;
    return exceptions;
}

// Every name resolves to a file directly inside the wrapper-exceptions folder.
std::string pathComponentFor(const std::string& name) { return TQTMCrashes::wrapperExceptionsDir() + "/" + name; }

} // namespace

void TQTMWrapperExceptionManager::setCrashReporter(tqcrash::TQCrashReporter* crashReporter)
{
    std::lock_guard lock(gMutex);
    gCrashReporter = crashReporter;
}

void TQTMWrapperExceptionManager::saveWrapperException(const TQTMWrapperException& exception)
{
    saveWrapperExceptionWithBaseFilename(exception, kLastSavedFileName);
}

void TQTMWrapperExceptionManager::saveWrapperExceptionWithBaseFilename(const TQTMWrapperException& exception,
                                                                       const std::string& name)
{
    // Nothing is written when archiving yields no data.
    if (const auto data = TQTMUtility::archiveKeyedData(&exception))
        TQTMUtility::createFileAtPathComponentWithDataAtomicallyForceOverwrite(pathComponentFor(name), *data, true, true);
}

std::shared_ptr<TQTMWrapperException> TQTMWrapperExceptionManager::loadWrapperExceptionWithBaseFilename(const std::string& name)
{
    const std::string component = pathComponentFor(name);
    // A missing file gives null.
    if (!TQTMUtility::fileExistsForPathComponent(component)) {
        // The ordinary case: a crash of native code leaves no wrapper exception.
        TQTMLogDebug(TQTMCrashes::kLogTag, "Exception data report doesn't exist on disk. File name: " + name);
        return nullptr;
    }
    auto exception = TQTMUtility::unarchiveKeyedData<TQTMWrapperException>(TQTMUtility::loadDataForPathComponent(component));
    if (!exception) {
        TQTMLogError(TQTMCrashes::kLogTag, "Could not read exception data stored on disk with file name " + name);
        // A file that cannot be unarchived is deleted, so later loads find nothing instead of
        // failing again.
        TQTMUtility::deleteItemForPathComponent(component);
    }
    return exception;
}

std::shared_ptr<TQTMWrapperException> TQTMWrapperExceptionManager::loadWrapperExceptionWithUUIDString(const std::string& uuid)
{
    {
        std::lock_guard lock(gMutex);
        // A pair recorded in this run wins over any file of the same name.
        if (const auto paired = pairedExceptions().find(uuid); paired != pairedExceptions().end())
            return paired->second;
    }
    return loadWrapperExceptionWithBaseFilename(uuid);
}

void TQTMWrapperExceptionManager::deleteWrapperExceptionWithUUIDString(const std::string& uuid)
{
    deleteWrapperExceptionWithBaseFilename(uuid);
}

void TQTMWrapperExceptionManager::deleteWrapperExceptionWithBaseFilename(const std::string& name)
{
    TQTMUtility::deleteItemForPathComponent(pathComponentFor(name));
}

void TQTMWrapperExceptionManager::deleteAllWrapperExceptions()
{
    TQTMUtility::deleteItemForPathComponent(TQTMCrashes::wrapperExceptionsDir());
}

void TQTMWrapperExceptionManager::correlateLastSavedWrapperExceptionToReport(
    const std::vector<std::shared_ptr<TQTMErrorReport>>& reports)
{
    const auto exception = loadWrapperExceptionWithBaseFilename(kLastSavedFileName);
    if (!exception)
        return;
    // The last-saved file is deleted before matching, so an exception that matches no report is
    // dropped.
    deleteWrapperExceptionWithBaseFilename(kLastSavedFileName);
    for (const auto& report : reports) {
        // Reports without an incident id, and an exception without a process id, never match; the
        // first report with the exception's process id wins.
        if (!report || !report->incidentIdentifier() || !exception->processId() ||
            report->appProcessIdentifier() != static_cast<uint64_t>(*exception->processId()))
            continue;
        {
            std::lock_guard lock(gMutex);
            pairedExceptions()[*report->incidentIdentifier()] = exception;
        }
        // Saved under the incident id as well, so a later run can load it by the report's UUID.
        saveWrapperExceptionWithBaseFilename(*exception, *report->incidentIdentifier());
        return;
    }
}

void TQTMWrapperExceptionManager::saveWrapperExceptionAndCrashReport(const TQTMWrapperException& exception)
{
    tqcrash::TQCrashReporter* reporter = nullptr;
    {
        std::lock_guard lock(gMutex);
        // The pointer is copied under the lock and used after it is released.
        reporter = gCrashReporter;
    }
    if (reporter == nullptr) {
        TQTMLogError(kTQTMCoreLogTag, "Failed to save the crash report. CrashReporter wasn't initialized.");
        return;
    }
    // The exception file is written before the report, so it exists even if the report cannot be
    // saved.
    saveWrapperException(exception);
    const std::filesystem::path reportPath = reporter->crashReportPath();
    const std::filesystem::path folder = reportPath.parent_path();
    // The report's parent folder is created first; if that fails, the exception file stays but no
    // report is written.
    if (!TQTMUtility::createDirectoryAtURL(folder)) {
        TQTMLogError(kTQTMCoreLogTag, "Couldn't create a directory at path " + folder.string());
        return;
    }
    // Without bytes nothing is written: an empty file would stand for a report at the next start.
    const auto report = reporter->generateLiveReport();
    if (report && TQTMUtility::createFileAtPathContents(reportPath, *report))
        TQTMLogError(kTQTMCoreLogTag, "Crash report was saved successfully at path " + reportPath.string());
    else
        TQTMLogError(kTQTMCoreLogTag, "Couldn't save crash report at path " + reportPath.string());
}
