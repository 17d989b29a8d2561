/*
 * Mirrors each ordinary channel unit with a one-collector twin and routes logs between them. Each
 * twin sits in the group id plus "/one", sends through the shared ingestion and is recorded under
 * the ordinary group id. Prepare, enable, pause and resume all find the twin through that table.
 * Common-schema logs get a per-iKey epoch, a rising sequence number and the install id, then go
 * into the twin as they are. Other logs with target tokens are converted first. Both tables share
 * one mutex, which is never held across calls into the group or a twin.
 */
#include "telemetry/TQTMOneCollectorChannelDelegate.h"

#include "platform/system/AsciiText.h"
#include "telemetry/TQTMCSEpochAndSeq.h"
#include "telemetry/TQTMCSExtensions.h"
#include "telemetry/TQTMChannelProtocol.h"
#include "telemetry/TQTMChannelUnitConfiguration.h"
#include "telemetry/TQTMCommonSchemaLog.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMOneCollectorIngestion.h"
#include "telemetry/TQTMSDKExtension.h"
#include "telemetry/TQTMTelemetryEndpoint.h"


namespace {

constexpr const char* kValidationFailed = "Log validation failed.";
// Only quoted in the error message; matchesNamePattern performs the check itself without a regex
// engine.
constexpr const char* kNamePattern = "^[a-zA-Z0-9]((\\.(?!(\\.|$)))|[_a-zA-Z0-9]){3,99}$";

// The name pattern, checked in one pass: 4 to 100 characters, a letter or digit first, then
// letters, digits, underscores and single dots, never a dot at the end.
bool matchesNamePattern(const std::string& name)
{
    // "abc" fails on length even though its characters are valid, and "abcd." fails on its
    // trailing dot; the first character is checked here, so the loop starts at the second.
    if (name.size() < 4 || name.size() > 100 || !sonvale::ascii::isAlnum(name.front()) || name.back() == '.')
        return false;
    for (size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        // Starting at 1 keeps name[i - 1] in range; "ab..cd" fails at its second dot while "ab.cd"
        // passes.
        if (c == '.' && name[i - 1] == '.')
            return false;
        if (c != '.' && c != '_' && !sonvale::ascii::isAlnum(c))
            return false;
    }
    return true;
}

} // namespace

// Built with new because the constructor is private and make_shared cannot reach it; a missing
// base URL falls back to the endpoint's events base URL.
std::shared_ptr<TQTMOneCollectorChannelDelegate>
TQTMOneCollectorChannelDelegate::create(std::shared_ptr<TQTMHttpClientProtocol> httpClient,
                                        sonvale::Uuid installId,
                                        const std::optional<std::string>& baseUrl,
                                        std::function<bool()> networkRequestsAllowed)
{
    return std::shared_ptr<TQTMOneCollectorChannelDelegate>(new TQTMOneCollectorChannelDelegate(
        TQTMOneCollectorIngestion::create(
            std::move(httpClient), baseUrl.value_or(TQTMTelemetryEndpoint::eventsBaseUrl()),
            std::move(networkRequestsAllowed)),
        installId));
}

TQTMOneCollectorChannelDelegate::TQTMOneCollectorChannelDelegate(
    std::shared_ptr<TQTMOneCollectorIngestion> ingestion, sonvale::Uuid installId)
    : oneCollectorIngestion_(std::move(ingestion)), installId_(installId)
{
}

void TQTMOneCollectorChannelDelegate::setLogUrl(const std::string& logUrl)
{
    oneCollectorIngestion_->setBaseURL(logUrl);
}

void TQTMOneCollectorChannelDelegate::channelGroupDidAddChannelUnit(
    TQTMChannelGroupProtocol& group, const std::shared_ptr<TQTMChannelUnitProtocol>& unit)
{
    const TQTMChannelUnitConfiguration& configuration = unit->configuration();
    // A unit whose group id already ends in the suffix gets no twin, so the twin added below never
    // receives a twin of its own.
    if (isOneCollectorGroup(configuration.groupId()))
        return;
    // The twin keeps the ordinary unit's flush interval; this group call runs before the lock is
    // taken.
    auto twin = group.addChannelUnitWithConfigurationWithIngestion(
        TQTMChannelUnitConfiguration::defaultConfigurationWithGroupIdFlushInterval(
            configuration.groupId() + kOneCollectorGroupIdSuffix, configuration.flushInterval()),
        oneCollectorIngestion_);
    std::lock_guard lock(mutex_);
    // Keyed by the ordinary group id, which is what twinOf looks up; a second unit with the same
    // group id replaces the recorded twin.
    oneCollectorChannels_[configuration.groupId()] = std::move(twin);
}

void TQTMOneCollectorChannelDelegate::channelPrepareLog(TQTMChannelProtocol&,
                                                        const std::shared_ptr<TQTMAbstractLog>& log)
{
    auto* schemaLog = dynamic_cast<TQTMCommonSchemaLog*>(log.get());
    if (!schemaLog)
        return;
    std::lock_guard lock(mutex_);
    // Logs without an iKey share the entry under the empty key; the first log of a key starts a
    // fresh random epoch.
    auto& record = epochsAndSeqsByIKey_[schemaLog->iKey().value_or("")];
    if (!record)
        record = std::make_shared<TQTMCSEpochAndSeq>(sonvale::Uuid::random().toString());
    if (!schemaLog->ext())
        schemaLog->setExt(std::make_shared<TQTMCSExtensions>());
    if (!schemaLog->ext()->sdkExt())
        schemaLog->ext()->setSdkExt(std::make_shared<TQTMSDKExtension>());
    auto& sdk = *schemaLog->ext()->sdkExt();
    sdk.setEpoch(record->epoch());
    // Incremented before it is copied, so the first log of an epoch carries seq 1 and the next
    // carries 2.
    record->setSeq(record->seq() + 1);
    sdk.setSeq(static_cast<int64_t>(record->seq()));
    sdk.setInstallId(installId_);
}

void TQTMOneCollectorChannelDelegate::channelDidPrepareLogInternalIdFlags(
    TQTMChannelProtocol& channel, const std::shared_ptr<TQTMAbstractLog>& log, const std::string&,
    uint32_t flags)
{
    const auto twin = twinOf(channel);
    // A common-schema log goes to the twin as it is; a twin's own group id is no key of the table,
    // so logs prepared on a twin go nowhere.
    if (std::dynamic_pointer_cast<TQTMCommonSchemaLog>(log)) {
        if (twin)
            twin->enqueueItemFlags(log, flags);
        return;
    }
    // Other logs need target tokens; a conversion that yields nothing enqueues nothing.
    if (!twin || !shouldSendLogToOneCollector(*log))
        return;
    for (const auto& converted : log->toCommonSchemaLogsWithFlags(flags).value_or(
             std::vector<std::shared_ptr<TQTMCommonSchemaLog>>{}))
        twin->enqueueItemFlags(converted, flags);
}

bool TQTMOneCollectorChannelDelegate::channelUnitShouldFilterLog(
    TQTMChannelUnitProtocol& unit, const std::shared_ptr<TQTMAbstractLog>& log)
{
    // Ordinary units drop common-schema logs, and twins keep only those whose name validates. Any
    // other log carrying a non-empty token list is filtered from every unit, while a missing list
    // lets it through.
    if (const auto* schemaLog = dynamic_cast<const TQTMCommonSchemaLog*>(log.get())) {
        if (isOneCollectorGroup(unit.configuration().groupId()))
            return !validateLog(*schemaLog);
        return true;
    }
    const auto tokens = log->transmissionTargetTokens();
    return tokens && !tokens->empty();
}

void TQTMOneCollectorChannelDelegate::channelDidSetEnabledAndDeleteDataOnDisabled(
    TQTMChannelProtocol& channel, bool enabled, bool deleteData)
{
    // Units pass the change to their twin. Any other channel, when disabled with data deletion,
    // clears the epoch table, so later logs start new epochs at seq 1.
    if (dynamic_cast<TQTMChannelUnitProtocol*>(&channel)) {
        if (const auto twin = twinOf(channel))
            twin->setEnabledAndDeleteDataOnDisabled(enabled, deleteData);
        return;
    }
    if (!enabled && deleteData) {
        std::lock_guard lock(mutex_);
        epochsAndSeqsByIKey_.clear();
    }
}

void TQTMOneCollectorChannelDelegate::channelDidPauseWithIdentifyingObject(
    TQTMChannelProtocol& channel, const void* object)
{
    // The identifying object is passed to the twin unchanged, here and on resume.
    if (const auto twin = twinOf(channel))
        twin->pauseWithIdentifyingObject(object);
}

void TQTMOneCollectorChannelDelegate::channelDidResumeWithIdentifyingObject(
    TQTMChannelProtocol& channel, const void* object)
{
    if (const auto twin = twinOf(channel))
        twin->resumeWithIdentifyingObject(object);
}

bool TQTMOneCollectorChannelDelegate::isOneCollectorGroup(const std::string& groupId)
{
    const std::string suffix = kOneCollectorGroupIdSuffix;
    // "group/one" and "/one" itself match; "one" and "group/one/x" do not.
    return groupId.size() >= suffix.size() &&
           groupId.compare(groupId.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every log class of this client converts to common-schema logs.
bool TQTMOneCollectorChannelDelegate::shouldSendLogToOneCollector(const TQTMAbstractLog& log)
{
    // Logs that are already common-schema go to the twin directly, so they are never converted
    // again.
    if (dynamic_cast<const TQTMCommonSchemaLog*>(&log))
        return false;
    const auto tokens = log.transmissionTargetTokens();
    return tokens && !tokens->empty();
}

bool TQTMOneCollectorChannelDelegate::validateLog(const TQTMCommonSchemaLog& log)
{
    return validateLogName(log.name());
}

bool TQTMOneCollectorChannelDelegate::validateLogName(const std::optional<std::string>& name)
{
    // Missing and empty names are both refused; a name that fails is logged together with the
    // pattern it missed.
    if (!name || name->empty()) {
        TQTMLogError(kTQTMCoreLogTag,
                     std::string(kValidationFailed) + " Name must not be nil or empty.");
        return false;
    }
    if (!matchesNamePattern(*name)) {
        TQTMLogError(kTQTMCoreLogTag, std::string(kValidationFailed) + " Name must match '" +
                                          kNamePattern + "' but was '" + *name + "'");
        return false;
    }
    return true;
}

std::shared_ptr<TQTMChannelUnitProtocol>
TQTMOneCollectorChannelDelegate::twinOfGroup(const std::string& groupId) const
{
    std::lock_guard lock(mutex_);
    const auto found = oneCollectorChannels_.find(groupId);
    // Returns a copy of the pointer taken under the lock, so the caller can use the twin after the
    // lock is released.
    return found == oneCollectorChannels_.end() ? nullptr : found->second;
}

std::shared_ptr<TQTMChannelUnitProtocol>
TQTMOneCollectorChannelDelegate::twinOf(TQTMChannelProtocol& channel) const
{
    // Only channel units have twins; any other channel yields nullptr.
    const auto* unit = dynamic_cast<TQTMChannelUnitProtocol*>(&channel);
    return unit ? twinOfGroup(unit->configuration().groupId()) : nullptr;
}
