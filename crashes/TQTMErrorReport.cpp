/*
 * Holds one crash as the flat set of fields sent for it and turns them into JSON. The constructor
 * moves each value into its field, serializeToDictionary writes them under keys named after the
 * fields, and description prints that same JSON.
 */
#include "crashes/TQTMErrorReport.h"

#include "crashes/TQTMBinary.h"
#include "crashes/TQTMThread.h"
#include "platform/system/AsciiText.h"
#include "telemetry/TQTMDevice.h"
#include "telemetry/TQTMModelField.h"

#include <algorithm>

using namespace tqtm_detail;

// errorId is stored as the incident identifier, which is also the key it is written under.
TQTMErrorReport::TQTMErrorReport(
    std::optional<std::string> errorId, std::optional<std::string> reporterKey,
    std::optional<std::string> signal, std::optional<std::string> exceptionName,
    std::optional<std::string> exceptionReason, std::optional<sonvale::TimePoint> appStartTime,
    std::optional<sonvale::TimePoint> appErrorTime, std::optional<std::string> codeType,
    std::optional<std::string> archName, std::optional<std::string> applicationPath,
    std::optional<Threads> threads, std::optional<Binaries> binaries,
    std::shared_ptr<TQTMDevice> device, uint64_t appProcessIdentifier)
    : incidentIdentifier_(std::move(errorId)), reporterKey_(std::move(reporterKey)),
      signal_(std::move(signal)), exceptionName_(std::move(exceptionName)),
      exceptionReason_(std::move(exceptionReason)), appStartTime_(appStartTime),
      appErrorTime_(appErrorTime), codeType_(std::move(codeType)), archName_(std::move(archName)),
      applicationPath_(std::move(applicationPath)), threads_(std::move(threads)),
      binaries_(std::move(binaries)), device_(std::move(device)),
      appProcessIdentifier_(appProcessIdentifier)
{}

bool TQTMErrorReport::isAppKill() const
{
    // With no signal, the report never counts as an app kill.
    if (!signal_)
        return false;
    // The match ignores case, so "sigkill" counts as well.
    return sonvale::ascii::equalsIgnoringCase(*signal_, "SIGKILL");
}

TQTMJson TQTMErrorReport::serializeToDictionary() const
{
    TQTMJson dictionary = TQTMJson::object();
    putIfPresent(dictionary, "incidentIdentifier", incidentIdentifier_);
    putIfPresent(dictionary, "reporterKey", reporterKey_);
    putIfPresent(dictionary, "signal", signal_);
    putIfPresent(dictionary, "exceptionName", exceptionName_);
    putIfPresent(dictionary, "exceptionReason", exceptionReason_);
    putIfPresent(dictionary, "appStartTime", appStartTime_);
    putIfPresent(dictionary, "appErrorTime", appErrorTime_);
    putIfPresent(dictionary, "codeType", codeType_);
    putIfPresent(dictionary, "archName", archName_);
    putIfPresent(dictionary, "applicationPath", applicationPath_);
    putArrayIfPresent(dictionary, "threads", threads_);
    putArrayIfPresent(dictionary, "binaries", binaries_);
    putObjectIfPresent(dictionary, "device", device_);
    // A process id of 0 is left out; any other id is written as a decimal string, not as a number.
    if (appProcessIdentifier_ != 0)
        dictionary["appProcessIdentifier"] = std::to_string(appProcessIdentifier_);
    return dictionary;
}

// The JSON is built afresh on each call.
std::string TQTMErrorReport::description() const { return serializeToDictionary().dump(); }
