/*
 * Keeps one process-wide TQTMTelemetryInstance that configures the SDK from an app secret and a
 * transmission target token, builds the channel group with its One Collector delegate and core
 * channel unit, and starts services on it; the static TQTMTelemetry functions forward to that
 * instance. The instance's fields are read and written under mutex_, while the enabled flag, the
 * network flag and the install id live in TQTMTelemetryUserDefaults and outlast the process.
 * Configuration must come first: services, setUserId, setEnabled and the network switch refuse or
 * do nothing until it has run, and a storage size is only accepted before an application
 * configures.
 */
#include "telemetry/TQTMTelemetry.h"

#include "platform/system/AsciiText.h"
#include "telemetry/TQTMAppDelegateForwarder.h"
#include "telemetry/TQTMArchiverUtil.h"
#include "telemetry/TQTMChannelGroupDefault.h"
#include "telemetry/TQTMChannelUnitConfiguration.h"
#include "telemetry/TQTMDependencyConfiguration.h"
#include "telemetry/TQTMDeviceTracker.h"
#include "telemetry/TQTMHttpClient.h"
#include "telemetry/TQTMOneCollectorChannelDelegate.h"
#include "telemetry/TQTMServiceCommon.h"
#include "telemetry/TQTMSessionContext.h"
#include "telemetry/TQTMStartServiceLog.h"
#include "telemetry/TQTMTelemetryEndpoint.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"
#include "telemetry/TQTMUserIdContext.h"
#include "telemetry/TQTMUtility.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Keys in TQTMTelemetryUserDefaults: the two flags are read back through storedFlag, the install
// id as the text of its uuid.
constexpr const char* kIsEnabledKey = "TelemetryIsEnabled";
constexpr const char* kNetworkRequestsAllowedKey = "NetworkRequestsAllowed";
constexpr const char* kInstallIdKey = "InstallId";
constexpr const char* kStartHint =
    "[TQTMTelemetry start:YOUR_APP_SECRET withServices:LIST_OF_SERVICES]";

// A missing value, or one that is not a boolean, counts as true, so a fresh install is enabled and
// may send; only a stored false turns the flag off.
bool storedFlag(const char* key)
{
    const auto stored = TQTMTelemetryUserDefaults::shared()->objectForKey(key);
    return !stored || !stored->is_boolean() || stored->get<bool>();
}

// With the trailing space it slots into messages: "configured successfully." for an application,
// "configured from a library successfully." otherwise.
std::string fromWhom(bool fromApplication) { return fromApplication ? "" : "from a library "; }

// A function-local static is built on first call, and C++ makes that first construction
// thread-safe.
std::mutex& sharedInstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Never destroyed at exit: the client's queues may still run while the process ends, and must
// not find the instance (or what it uses) gone.
std::unique_ptr<TQTMTelemetryInstance>& sharedInstanceSlot()
{
    // Allocated once and never deleted; resetSharedInstance can still empty the slot and drop the
    // instance inside it.
    static auto* instance = new std::unique_ptr<TQTMTelemetryInstance>;
    return *instance;
}

} // namespace

// Registers the user-default key pairs under the "Telemetry" service and the archived class-name
// pairs with TQTMArchiverUtil before anything else in this instance reads stored data.
TQTMTelemetryInstance::TQTMTelemetryInstance()
{
    TQTMTelemetryUserDefaults::shared()->migrateKeysForService(
        {
            {"TMTelemetryChannelStartTimer", TQTMUserDefaultsPrefixKey("TMChannelStartTimer")},
            {"TMTelemetryPastDevices", std::string("pastDevicesKey")},
            {"TMTelemetryInstallId", std::string("TMInstallId")},
            {"TMTelemetryTelemetryIsEnabled", std::string("TMTelemetryIsEnabled")},
            {"TMTelemetryEncryptionKeyMetadata", std::string("TMEncryptionKeyMetadata")},
            {"TMTelemetrySessionIdHistory", std::string("SessionIdHistory")},
            {"TMTelemetryUserIdHistory", std::string("UserIdHistory")},
        },
        "Telemetry");
    TQTMArchiverUtil::addMigrationClasses({
        {"TMDeviceHistoryInfo", "TQTMDeviceHistoryInfo"},
        {"TMDevice", "TQTMDevice"},
        {"TMStartServiceLog", "TQTMStartServiceLog"},
        {"TMSessionHistoryInfo", "TQTMSessionHistoryInfo"},
        {"TMUserIdHistoryInfo", "TQTMUserIdHistoryInfo"},
        {"TMLogWithProperties", "TQTMLogWithProperties"},
        {"TMLogContainer", "TQTMLogContainer"},
        {"TMWrapperSdk", "TQTMWrapperSdk"},
        {"TMAbstractLog", "TQTMAbstractLog"},
    });
    TQTMArchiverUtil::addAllowedTelemetryModuleClasses();
}

TQTMTelemetryInstance::~TQTMTelemetryInstance() = default;

// Both the secret and the token are parsed from the one text; without text both stay empty.
// Services are only started when configuring returned true, so a repeated application start starts
// nothing.
void TQTMTelemetryInstance::startWithServicesFromApplication(
    const std::optional<std::string>& secretText, const std::optional<TQTMServiceList>& services,
    bool fromApplication)
{
    const auto appSecret = secretText ? TQTMUtility::appSecretFrom(*secretText) : std::nullopt;
    const auto token =
        secretText ? TQTMUtility::transmissionTargetTokenFrom(*secretText) : std::nullopt;
    const bool configured =
        configureWithAppSecretTransmissionTargetTokenFromApplication(appSecret, token,
                                                                     fromApplication);
    if (services && configured)
        startServicesWithAppSecretTransmissionTargetTokenFromApplication(services, appSecret, token,
                                                                         fromApplication);
}

// An application may configure only once; a library may configure any number of times, before or
// after it. The first secret and the first token held are kept: a later call cannot replace them.
bool TQTMTelemetryInstance::configureWithAppSecretTransmissionTargetTokenFromApplication(
    std::optional<std::string> appSecret, std::optional<std::string> token, bool fromApplication)
{
    // Set before the channels are made: what the log store says of its file at that moment is
    // heard.
    if (!TQTMLogger::isUserDefinedLogLevel() && TQTMUtility::currentAppEnvironment() == 99)
        TQTMTelemetry::setLogLevel(TQTMLogLevelWarning);
    {
        // Held across the channel group's creation, so two concurrent configure calls cannot each
        // build a group.
        std::lock_guard lock(mutex_);
        if (fromApplication && configuredFromApplication_) {
            TQTMLogAssert(kTQTMCoreLogTag, "Telemetry SDK has already been configured.");
            TQTMLogAssert(kTQTMCoreLogTag,
                          "Telemetry SDK configuration " + fromWhom(fromApplication) + "failed.");
            return false;
        }
        // While no secret is held, each call stores what it was given (possibly still empty) and
        // clears the session id.
        if (!appSecret_) {
            appSecret_ = std::move(appSecret);
            TQTMSessionContext::sharedInstance()->setSessionId(std::nullopt);
        }
        if (!defaultTransmissionTargetToken_)
            defaultTransmissionTargetToken_ = std::move(token);
        // Called only so the shared user id context exists before the channel group is built.
        TQTMUserIdContext::sharedInstance();
        initializeChannelGroup();
        // The stored enabled flag is applied to the new pipeline on every configure, so a launch
        // after setEnabled(false) starts disabled and clears its histories.
        applyPipelineEnabledState(isEnabled());
        sdkConfigured_ = true;
        // Once true it stays true; a library configure never sets it.
        configuredFromApplication_ = configuredFromApplication_ || fromApplication;
    }
    TQTMLogInfo(kTQTMCoreLogTag,
                "Telemetry SDK configured " + fromWhom(fromApplication) + "successfully.");
    return true;
}

// The delegate, the group and the core unit are each made once; a later call only passes the
// current secret on. The delegate receives logUrl_ only when there is no app secret, while the
// group receives logUrl_, else the endpoint's base url, else an empty string.
void TQTMTelemetryInstance::initializeChannelGroup()
{
    std::lock_guard lock(mutex_);
    sonvale::Clock& clock = TQTMDependencyConfiguration::clock();
    const std::string installIdText = installId().toString();
    // Reads the stored flag on every call, so setNetworkRequestsAllowed takes effect without
    // rebuilding the group or the delegate.
    const auto networkRequestsAllowed = [] { return TQTMTelemetryInstance::isNetworkRequestsAllowed(); };
    if (!oneCollectorChannelDelegate_) {
        oneCollectorChannelDelegate_ = TQTMOneCollectorChannelDelegate::create(
            TQTMHttpClient::create(clock), installId(),
            appSecret_ ? std::nullopt : logUrl_, networkRequestsAllowed);
    }
    if (!channelGroup_) {
        // An HTTP client set in TQTMDependencyConfiguration is used first; otherwise a new one is
        // made with the same clock.
        auto httpClient = TQTMDependencyConfiguration::httpClient();
        if (!httpClient)
            httpClient = TQTMHttpClient::create(clock);
        channelGroup_ = TQTMChannelGroupDefault::create(
            std::move(httpClient), installIdText,
            logUrl_.value_or(TQTMTelemetryEndpoint::baseUrl().value_or("")),
            networkRequestsAllowed, clock);
        channelGroup_->addDelegate(oneCollectorChannelDelegate_);
        // A storage size accepted by setMaxStorageSizeCompletionHandler before the group existed
        // is applied here, with its completion handler.
        if (requestedMaxStorageSizeInBytes_)
            channelGroup_->setMaxStorageSizeCompletionHandler(*requestedMaxStorageSizeInBytes_,
                                                              maxStorageSizeCompletionHandler_);
    }
    // Runs on every configure, so a secret first held at a later call still reaches the existing
    // group.
    channelGroup_->setAppSecret(appSecret_);
    // The core unit, grouped under kTQTMCoreLogTag, is what sendStartServiceLog enqueues into.
    if (!channelUnit_)
        channelUnit_ = channelGroup_->addChannelUnitWithConfiguration(
            TQTMChannelUnitConfiguration::defaultConfigurationWithGroupId(kTQTMCoreLogTag));
}

// Returns quietly when nothing is configured. Services start in priority order; one start-service
// log lists the names that started, and only an application call sends it.
void TQTMTelemetryInstance::startServicesWithAppSecretTransmissionTargetTokenFromApplication(
    const std::optional<TQTMServiceList>& services, const std::optional<std::string>& appSecret,
    const std::optional<std::string>& token, bool fromApplication)
{
    if (!services || !isSdkConfigured())
        return;
    const TQTMServiceList sorted = sortServices(*services);
    std::string names;
    for (const auto& service : sorted)
        names += (names.empty() ? "" : ", ") + (service ? service->serviceName() : "(null)");
    TQTMLogVerbose(kTQTMCoreLogTag, "Start services " + names + " from " +
                                        (fromApplication ? "an application" : "a library"));
    std::vector<std::string> started;
    // Only services for which the single start returned true are named in the start-service log.
    for (const auto& service : sorted)
        if (startServiceWithAppSecretTransmissionTargetTokenFromApplication(service, appSecret,
                                                                            token, fromApplication))
            started.push_back(service->serviceName());
    if (started.empty())
        TQTMLogDebug(kTQTMCoreLogTag, "No services have been started.");
    else if (fromApplication)
        sendStartServiceLog(started);
}

// A stable sort by falling priority: a strict ordering, so equal priorities keep their order
// (a comparator that answers "before" for equal elements breaks the sort).
TQTMServiceList TQTMTelemetryInstance::sortServices(TQTMServiceList services)
{
    // A null service counts as priority 0: priorities 3, null, 5 sort to 5, 3, null.
    if (services.size() > 1)
        std::stable_sort(services.begin(), services.end(), [](const auto& a, const auto& b) {
            const int64_t left = a ? a->initializationPriority() : 0;
            const int64_t right = b ? b->initializationPriority() : 0;
            return left > right;
        });
    return services;
}

// Checks run in this order: null service, configuration, already started from an application,
// missing secret, the disabling environment variable. A service not yet available is recorded and
// started on the group; one already available is only given the new secret and token when an
// application asks, and a library's repeat start returns true doing nothing.
bool TQTMTelemetryInstance::startServiceWithAppSecretTransmissionTargetTokenFromApplication(
    const std::shared_ptr<TQTMServiceCommon>& service, const std::optional<std::string>& appSecret,
    const std::optional<std::string>& token, bool fromApplication)
{
    std::lock_guard lock(mutex_);
    if (!service) {
        TQTMLogError(kTQTMCoreLogTag,
                     "Cannot start service (null). Provided value is nil or invalid.");
        return false;
    }
    // A library call needs any configuration; an application call also needs an application to
    // have configured.
    if (!sdkConfigured_ || (fromApplication && !configuredFromApplication_)) {
        TQTMLogError(kTQTMCoreLogTag,
                     "Telemetry has not been configured so it couldn't start the service.");
        return false;
    }
    const std::string name = service->serviceName();
    // A second application start of the same service is refused without a log line.
    if (fromApplication && service->isAvailable() && service->isStartedFromApplication())
        return false;
    // An empty secret string counts as no secret.
    if (service->isAppSecretRequired() && appSecret.value_or("").empty()) {
        TQTMLogError(kTQTMCoreLogTag, "Cannot start service " + name +
                                          ". Telemetry was started without app secret, but the "
                                          "service requires it.");
        return false;
    }
    if (shouldDisable(name)) {
        TQTMLogDebug(kTQTMCoreLogTag,
                     "Environment variable to disable service has been set; not starting service " +
                         name);
        return false;
    }
    if (!service->isAvailable()) {
        services_.push_back(service);
        service->startWithChannelGroupAppSecretTransmissionTargetTokenFromApplication(
            channelGroup_, appSecret, token, fromApplication);
        // A service that comes up enabled while the SDK is disabled is turned off;
        // isEnabledStateUpdating reports true during that call.
        if (service->serviceIsEnabled() && !isEnabled()) {
            enabledStateUpdating_ = true;
            service->serviceSetEnabled(false);
            enabledStateUpdating_ = false;
        }
    } else if (fromApplication) {
        service->updateConfigurationWithAppSecretTransmissionTargetToken(appSecret, token);
    }
    return true;
}

// The variable holds comma-separated names, each trimmed: "Crashes , Analytics" disables
// "Analytics", and "All" disables every service. It is read again on each call.
bool TQTMTelemetryInstance::shouldDisable(const std::string& serviceName)
{
    const char* value = std::getenv(TQTMTelemetry::kDisableVariable);
    if (!value)
        return false;
    std::istringstream items(value);
    for (std::string item; std::getline(items, item, ',');) {
        const std::string name(sonvale::ascii::trimmed(item));
        if (name == serviceName || name == "All")
            return true;
    }
    return false;
}

// While enabled the log is enqueued at once. While disabled the names are appended, duplicates and
// order kept, and applyPipelineEnabledState sends them together when the SDK is enabled again.
void TQTMTelemetryInstance::sendStartServiceLog(const std::vector<std::string>& serviceNames)
{
    std::lock_guard lock(mutex_);
    if (isEnabled()) {
        auto log = std::make_shared<TQTMStartServiceLog>();
        log->setServices(serviceNames);
        // Records whether a transmission target token was configured.
        log->setIsOneCollectorEnabled(defaultTransmissionTargetToken_.has_value());
        channelUnit_->enqueueItemFlags(log, 1);
        return;
    }
    if (!startedServiceNames_)
        startedServiceNames_.emplace();
    startedServiceNames_->insert(startedServiceNames_->end(), serviceNames.begin(),
                                 serviceNames.end());
}

std::optional<std::string> TQTMTelemetryInstance::logUrl() const
{
    std::lock_guard lock(mutex_);
    return logUrl_;
}

// The url is kept even before configuration, and initializeChannelGroup picks it up. Afterwards it
// goes to the group when a secret is held, otherwise to the One Collector delegate.
void TQTMTelemetryInstance::setLogUrl(const std::string& logUrl)
{
    std::lock_guard lock(mutex_);
    logUrl_ = logUrl;
    if (!channelGroup_)
        return;
    if (appSecret_) {
        TQTMLogInfo(kTQTMCoreLogTag, "The log url of Telemetry endpoint was changed to " + logUrl);
        channelGroup_->setLogUrl(logUrl);
    } else {
        TQTMLogInfo(kTQTMCoreLogTag,
                    "The log url of One Collector endpoint was changed to " + logUrl);
        oneCollectorChannelDelegate_->setLogUrl(logUrl);
    }
}

void TQTMTelemetryInstance::setMaxStorageSizeCompletionHandler(int64_t sizeInBytes,
                                                               std::function<void(bool)> completion)
{
    // A size under the minimum is refused before the once-per-launch flag is set, so it does not
    // use up the one accepted call.
    if (sizeInBytes < static_cast<int64_t>(TQTMTelemetry::kMinStorageSizeInBytes)) {
        if (completion)
            completion(false);
        TQTMLogWarning(kTQTMCoreLogTag, "Cannot set storage size to " + std::to_string(sizeInBytes) +
                                            " bytes, minimum value is " +
                                            std::to_string(TQTMTelemetry::kMinStorageSizeInBytes) +
                                            " bytes");
        return;
    }
    bool refused = false;
    {
        std::lock_guard lock(mutex_);
        if (setMaxStorageSizeHasBeenCalled_) {
            TQTMLogWarning(kTQTMCoreLogTag,
                           "setMaxStorageSize:completionHandler: may only be called once per app "
                           "launch");
            refused = true;
        } else {
            setMaxStorageSizeHasBeenCalled_ = true;
            // A refusal here still uses up the one call: every later call is refused as well.
            if (configuredFromApplication_) {
                TQTMLogWarning(kTQTMCoreLogTag, "Unable to set storage size after the "
                                                "application has configured Telemetry");
                refused = true;
            } else {
                requestedMaxStorageSizeInBytes_ = sizeInBytes;
                maxStorageSizeCompletionHandler_ = completion;
                // Without a group yet, the stored size and handler wait for
                // initializeChannelGroup.
                if (channelGroup_)
                    channelGroup_->setMaxStorageSizeCompletionHandler(sizeInBytes, completion);
            }
        }
    }
    // The completion runs after the lock is released, so it is never called with mutex_ held.
    if (refused && completion)
        completion(false);
}

// Needs an application configure and a secret or a token. A non-empty id must pass the check of
// each configured target; an empty optional clears the user id. Secret and token are copied under
// the lock and checked after it.
void TQTMTelemetryInstance::setUserId(std::optional<std::string> userId)
{
    std::optional<std::string> appSecret;
    std::optional<std::string> token;
    {
        std::lock_guard lock(mutex_);
        if (!configuredFromApplication_) {
            TQTMLogError(kTQTMCoreLogTag, "Telemetry must be configured from application, "
                                          "libraries cannot call setUserId.");
            return;
        }
        appSecret = appSecret_;
        token = defaultTransmissionTargetToken_;
    }
    if (!appSecret && !token) {
        TQTMLogError(kTQTMCoreLogTag,
                     "Telemetry must be configured with a secret from application to call "
                     "setUserId.");
        return;
    }
    if (userId) {
        if (appSecret && !TQTMUserIdContext::isUserIdValidForTelemetry(userId))
            return;
        if (token && !TQTMUserIdContext::isUserIdValidForOneCollector(userId))
            return;
    }
    TQTMUserIdContext::sharedInstance()->setUserId(std::move(userId));
}

void TQTMTelemetryInstance::setNetworkRequestsAllowed(bool allowed)
{
    std::lock_guard lock(mutex_);
    TQTMLogInfo(kTQTMCoreLogTag, std::string("Telemetry SDK network requests are ") +
                                     (allowed ? "allowed" : "forbidden") + ".");
    // Stored even before configuration, so the group's network check sees it as soon as one
    // exists.
    TQTMTelemetryUserDefaults::shared()->setObjectForKey(allowed, kNetworkRequestsAllowedKey);
    if (!canBeUsed())
        return;
    // The group itself is passed as the identifying object to both pause and resume.
    if (allowed)
        channelGroup_->resumeWithIdentifyingObject(channelGroup_.get());
    else
        channelGroup_->pauseWithIdentifyingObject(channelGroup_.get());
}

bool TQTMTelemetryInstance::isNetworkRequestsAllowed()
{
    return storedFlag(kNetworkRequestsAllowedKey);
}

// The stored flag and the pipeline change only when the value differs, but every recorded service
// is told the value on each call, with enabledStateUpdating_ true throughout.
void TQTMTelemetryInstance::setEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    if (!canBeUsed())
        return;
    enabledStateUpdating_ = true;
    if (isEnabled() != enabled) {
        TQTMTelemetryUserDefaults::shared()->setObjectForKey(enabled, kIsEnabledKey);
        applyPipelineEnabledState(enabled);
    }
    for (const auto& service : services_)
        service->serviceSetEnabled(enabled);
    enabledStateUpdating_ = false;
    TQTMLogInfo(kTQTMCoreLogTag,
                std::string("Telemetry SDK ") + (enabled ? "enabled" : "disabled") + ".");
}

bool TQTMTelemetryInstance::isEnabled() const { return storedFlag(kIsEnabledKey); }

// Disabling clears the device, session and user id histories, then disables the group with its
// stored data deleted. Enabling sends the start-service names held while disabled.
void TQTMTelemetryInstance::applyPipelineEnabledState(bool enabled)
{
    if (!enabled) {
        TQTMDeviceTracker::sharedInstance()->clearDevices();
        TQTMSessionContext::sharedInstance()->clearSessionHistoryAndKeepCurrentSession(false);
        TQTMUserIdContext::sharedInstance()->clearUserIdHistory();
    }
    std::lock_guard lock(mutex_);
    channelGroup_->setEnabledAndDeleteDataOnDisabled(enabled, true);
    if (enabled && startedServiceNames_) {
        // Moved out and reset first, so the held names are sent once and not appended to again.
        const auto names = std::move(*startedServiceNames_);
        startedServiceNames_.reset();
        sendStartServiceLog(names);
    }
}

std::optional<std::string> TQTMTelemetryInstance::appSecret() const
{
    std::lock_guard lock(mutex_);
    return appSecret_;
}

// Cached after first use. A stored string that parses is reused; when none is stored or it does
// not parse, a random uuid replaces it in the defaults.
sonvale::Uuid TQTMTelemetryInstance::installId()
{
    std::lock_guard lock(mutex_);
    if (installId_)
        return *installId_;
    if (const auto stored = TQTMTelemetryUserDefaults::shared()->objectForKey(kInstallIdKey);
        stored && stored->is_string())
        installId_ = sonvale::Uuid::fromString(stored->get<std::string>());
    if (!installId_) {
        installId_ = sonvale::Uuid::random();
        TQTMTelemetryUserDefaults::shared()->setObjectForKey(installId_->toString(), kInstallIdKey);
    }
    return *installId_;
}

// Logs the start hint when unconfigured, so every public call that checks this explains what was
// missed.
bool TQTMTelemetryInstance::canBeUsed() const
{
    if (isSdkConfigured())
        return true;
    TQTMLogError(kTQTMCoreLogTag, std::string("Telemetry SDK hasn't been configured. You need to "
                                              "call ") +
                                      kStartHint + " first.");
    return false;
}

bool TQTMTelemetryInstance::isSdkConfigured() const
{
    std::lock_guard lock(mutex_);
    return sdkConfigured_;
}

bool TQTMTelemetryInstance::isConfiguredFromApplication() const
{
    std::lock_guard lock(mutex_);
    return configuredFromApplication_;
}

bool TQTMTelemetryInstance::isEnabledStateUpdating() const
{
    std::lock_guard lock(mutex_);
    return enabledStateUpdating_;
}

std::optional<std::string> TQTMTelemetryInstance::dataResidencyRegion() const
{
    std::lock_guard lock(mutex_);
    return dataResidencyRegion_;
}

void TQTMTelemetryInstance::setDataResidencyRegion(std::optional<std::string> region)
{
    std::lock_guard lock(mutex_);
    dataResidencyRegion_ = std::move(region);
}

std::shared_ptr<TQTMChannelGroupDefault> TQTMTelemetryInstance::channelGroup() const
{
    std::lock_guard lock(mutex_);
    return channelGroup_;
}

std::shared_ptr<TQTMChannelUnitProtocol> TQTMTelemetryInstance::channelUnit() const
{
    std::lock_guard lock(mutex_);
    return channelUnit_;
}

std::shared_ptr<TQTMOneCollectorChannelDelegate>
TQTMTelemetryInstance::oneCollectorChannelDelegate() const
{
    std::lock_guard lock(mutex_);
    return oneCollectorChannelDelegate_;
}

TQTMServiceList TQTMTelemetryInstance::services() const
{
    std::lock_guard lock(mutex_);
    return services_;
}

std::optional<std::vector<std::string>> TQTMTelemetryInstance::startedServiceNames() const
{
    std::lock_guard lock(mutex_);
    return startedServiceNames_;
}

std::optional<std::string> TQTMTelemetryInstance::defaultTransmissionTargetToken() const
{
    std::lock_guard lock(mutex_);
    return defaultTransmissionTargetToken_;
}

// The public face.

TQTMTelemetryInstance& TQTMTelemetry::sharedInstance()
{
    // Created on first use under its own mutex, separate from the instance's mutex_.
    std::lock_guard lock(sharedInstanceMutex());
    auto& slot = sharedInstanceSlot();
    if (!slot)
        slot = std::make_unique<TQTMTelemetryInstance>();
    return *slot;
}

void TQTMTelemetry::resetSharedInstance()
{
    // Moved out under the lock and destroyed when this scope ends, after the lock is released; the
    // next sharedInstance call builds a fresh instance.
    std::unique_ptr<TQTMTelemetryInstance> dropped;
    {
        std::lock_guard lock(sharedInstanceMutex());
        dropped = std::move(sharedInstanceSlot());
    }
}

void TQTMTelemetry::start(const std::optional<std::string>& secretText,
                          const std::optional<TQTMServiceList>& services)
{
    // With a secret text and as an application; 708 and 713 pass no secret, as an application and
    // as a library.
    sharedInstance().startWithServicesFromApplication(secretText, services, true);
}

void TQTMTelemetry::startWithServices(const std::optional<TQTMServiceList>& services)
{
    sharedInstance().startWithServicesFromApplication(std::nullopt, services, true);
}

void TQTMTelemetry::startFromLibraryWithServices(const std::optional<TQTMServiceList>& services)
{
    sharedInstance().startWithServicesFromApplication(std::nullopt, services, false);
}

void TQTMTelemetry::configureWithAppSecret(const std::string& secretText)
{
    // Configures as an application without starting any service.
    sharedInstance().configureWithAppSecretTransmissionTargetTokenFromApplication(
        TQTMUtility::appSecretFrom(secretText), TQTMUtility::transmissionTargetTokenFrom(secretText),
        true);
}

void TQTMTelemetry::configure()
{
    sharedInstance().configureWithAppSecretTransmissionTargetTokenFromApplication(std::nullopt,
                                                                                  std::nullopt, true);
}

void TQTMTelemetry::startService(const std::shared_ptr<TQTMServiceCommon>& service)
{
    // A null service is ignored without a log line.
    if (!service)
        return;
    auto& instance = sharedInstance();
    // Uses the secret and token held from configuration, not new ones.
    instance.startServicesWithAppSecretTransmissionTargetTokenFromApplication(
        TQTMServiceList{service}, instance.appSecret(), instance.defaultTransmissionTargetToken(),
        true);
}

bool TQTMTelemetry::isConfigured()
{
    // True only after an application configure; a library configure alone answers false.
    return sharedInstance().isSdkConfigured() && sharedInstance().isConfiguredFromApplication();
}

bool TQTMTelemetry::isRunningInTelemetryTestCloud()
{
    const char* value = std::getenv("RUNNING_IN_TELEMETRY");
    // Only the exact value "1" counts.
    return value && std::string(value) == "1";
}

void TQTMTelemetry::setLogUrl(const std::string& logUrl) { sharedInstance().setLogUrl(logUrl); }

std::optional<std::string> TQTMTelemetry::logUrl() { return sharedInstance().logUrl(); }

void TQTMTelemetry::setEnabled(bool enabled) { sharedInstance().setEnabled(enabled); }

bool TQTMTelemetry::isEnabled()
{
    auto& instance = sharedInstance();
    // Unconfigured, this logs the start hint and answers false whatever the stored flag says.
    return instance.canBeUsed() && instance.isEnabled();
}

void TQTMTelemetry::setNetworkRequestsAllowed(bool allowed)
{
    sharedInstance().setNetworkRequestsAllowed(allowed);
}

bool TQTMTelemetry::isNetworkRequestsAllowed()
{
    return TQTMTelemetryInstance::isNetworkRequestsAllowed();
}

bool TQTMTelemetry::isAppDelegateForwarderEnabled()
{
    return TQTMAppDelegateForwarder::sharedInstance()->isEnabled();
}

sonvale::Uuid TQTMTelemetry::installId() { return sharedInstance().installId(); }

TQTMLogLevel TQTMTelemetry::logLevel() { return TQTMLogger::currentLogLevel(); }

void TQTMTelemetry::setLogLevel(TQTMLogLevel level)
{
    TQTMLogger::setCurrentLogLevel(level);
    // The trace buffer is flushed after the new level is set.
    TQTMDelegateForwarder::flushTraceBuffer();
}

void TQTMTelemetry::setLogHandler(TQTMLogHandler handler)
{
    TQTMLogger::setLogHandler(std::move(handler));
}

TQTMLogHandler TQTMTelemetry::logHandler() { return TQTMLogger::logHandler(); }

void TQTMTelemetry::setWrapperSdk(std::shared_ptr<TQTMWrapperSdk> wrapperSdk)
{
    TQTMDeviceTracker::sharedInstance()->setWrapperSdk(std::move(wrapperSdk));
}

std::shared_ptr<TQTMWrapperSdk> TQTMTelemetry::wrapperSdk()
{
    return TQTMDeviceTracker::sharedInstance()->wrapperSdk();
}

void TQTMTelemetry::setCountryCode(std::optional<std::string> countryCode)
{
    TQTMDeviceTracker::sharedInstance()->setCountryCode(std::move(countryCode));
}

std::optional<std::string> TQTMTelemetry::countryCode()
{
    return TQTMDeviceTracker::sharedInstance()->countryCode();
}

std::optional<std::string> TQTMTelemetry::userId()
{
    return TQTMUserIdContext::sharedInstance()->userId();
}

void TQTMTelemetry::setUserId(std::optional<std::string> userId)
{
    sharedInstance().setUserId(std::move(userId));
}

void TQTMTelemetry::setMaxStorageSizeCompletionHandler(int64_t sizeInBytes,
                                                       std::function<void(bool)> completion)
{
    sharedInstance().setMaxStorageSizeCompletionHandler(sizeInBytes, std::move(completion));
}

bool TQTMTelemetry::moveKeptLogsIntoStore(std::chrono::milliseconds lockWait)
{
    const auto group = sharedInstance().channelGroup();
    // With no group yet nothing is kept to move, so the answer is true; otherwise the group moves
    // them, waiting up to lockWait.
    return !group || group->moveKeptLogsIntoFile(lockWait);
}

void TQTMTelemetry::setDataResidencyRegion(std::optional<std::string> region)
{
    sharedInstance().setDataResidencyRegion(std::move(region));
}

std::optional<std::string> TQTMTelemetry::dataResidencyRegion()
{
    return sharedInstance().dataResidencyRegion();
}

// A traced process shows its tracer's process id in its status file.
bool TQTMTelemetry::isDebuggerAttached()
{
    // Read once per process and cached. "TracerPid:\t1234" parses from character 10: atol skips
    // the tab and yields 1234, so attached is true; a 0 means no tracer.
    static const bool attached = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("TracerPid:", 0) == 0)
                return std::atol(line.c_str() + 10) != 0;
        // Reached only when no TracerPid line was read, as when the status file cannot be opened.
        TQTMLogError(kTQTMCoreLogTag,
                     "[TQTMCrashes] ERROR: Checking for a running debugger via sysctl() failed.");
        return false;
    }();
    return attached;
}

std::string TQTMTelemetry::sdkVersion() { return TQTMUtility::sdkVersion(); }
