/*
 * Describes the host device (SDK, model, system, locale, time zone, screen, app, wrapper SDK,
 * carrier country) and keeps a time-ordered history of earlier descriptions, so that a timestamp
 * can be matched to the device as it was then. A process-wide SharedState holds the wrapper SDK,
 * the country code and an upToDate flag behind one recursive mutex for every tracker. The setters
 * clear that flag, and the next device() call builds a new description, inserts it into the
 * history by time, trims the history and stores it. Methods take the tracker's own mutex before
 * the shared one.
 */
#include "telemetry/TQTMDeviceTracker.h"

#include "platform/system/HostInfo.h"
#include "telemetry/TQTMDevice.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"
#include "telemetry/TQTMUtility.h"
#include "telemetry/TQTMWrapperSdk.h"

#include <algorithm>

namespace {

// Used as the model when the host reports no DMI product name.
constexpr const char* kUnknown = "Unknown";

// State of the one device of the process, shared by every tracker.
struct SharedState {
    std::recursive_mutex mutex;
    std::shared_ptr<TQTMWrapperSdk> wrapperSdk;
    std::optional<std::string> countryCode;
    bool upToDate = false;
    TQTMDeviceTracker::Host host;
    std::shared_ptr<TQTMDeviceTracker> instance;
};

// A function-local static, built on first use, so trackers created during static initialization
// still find it.
SharedState& shared()
{
    static SharedState state;
    return state;
}

struct PosixLocale {
    std::string language;
    std::string script;
    std::string country;
};

// "ll_CC.codeset@modifier"; the modifiers latin and cyrillic name a script.
PosixLocale parsePosixLocale(const std::string& name)
{
    // For example, "sr_RS.UTF-8@latin" gives language "sr", country "RS" and script "Latn", while
    // "en" gives only the language. The modifier is cut off first and the codeset second, so that
    // neither ends up in the country.
    PosixLocale locale;
    std::string rest = name;
    std::string modifier;
    if (const size_t at = rest.find('@'); at != std::string::npos) {
        modifier = rest.substr(at + 1);
        rest.erase(at);
    }
    if (const size_t dot = rest.find('.'); dot != std::string::npos)
        rest.erase(dot);
    if (const size_t underscore = rest.find('_'); underscore != std::string::npos) {
        locale.country = rest.substr(underscore + 1);
        rest.erase(underscore);
    }
    locale.language = rest;
    if (modifier == "latin")
        locale.script = "Latn";
    else if (modifier == "cyrillic")
        locale.script = "Cyrl";
    return locale;
}

} // namespace

// Drops stored entries whose device did not load, then calls device() so that a description of the
// present device is recorded at construction.
TQTMDeviceTracker::TQTMDeviceTracker(std::shared_ptr<TQTMTelemetryUserDefaults> defaults, Host host)
    : clock_(*host.clock), host_(std::move(host)),
      history_(std::move(defaults), "PastDevices", kMaxHistoryEntries)
{
    history_.load();
    std::erase_if(history_.entries(), [](const auto& entry) { return !entry->device(); });
    device();
}

// Only trackers made by later sharedInstance calls use this host; an instance that exists already
// keeps its own.
void TQTMDeviceTracker::setSharedHost(Host host)
{
    std::lock_guard lock(shared().mutex);
    shared().host = std::move(host);
}

std::shared_ptr<TQTMDeviceTracker> TQTMDeviceTracker::sharedInstance()
{
    std::lock_guard lock(shared().mutex);
    if (!shared().instance)
        shared().instance =
            std::make_shared<TQTMDeviceTracker>(TQTMTelemetryUserDefaults::shared(), shared().host);
    return shared().instance;
}

void TQTMDeviceTracker::resetSharedInstance()
{
    std::lock_guard lock(shared().mutex);
    shared().instance.reset();
    shared().upToDate = false;
    shared().wrapperSdk.reset();
    shared().countryCode.reset();
}

void TQTMDeviceTracker::refreshDeviceNextTime()
{
    std::lock_guard lock(shared().mutex);
    shared().upToDate = false;
}

// Returns the cached device while the shared flag says it is current. Otherwise it builds a new
// one; upper_bound places it after any entries with the same timestamp, which keeps the history
// sorted. When the history grows one past kMaxHistoryEntries, the oldest entry (the front) is
// dropped.
std::shared_ptr<TQTMDevice> TQTMDeviceTracker::device()
{
    std::lock_guard lock(mutex_);
    {
        std::lock_guard sharedLock(shared().mutex);
        if (device_ && shared().upToDate)
            return device_;
    }
    device_ = updatedDevice();
    auto entry = std::make_shared<TQTMDeviceHistoryInfo>(clock_.now(), device_);
    auto& entries = history_.entries();
    const auto place = std::upper_bound(entries.begin(), entries.end(), *entry->timestamp(),
                                        [](sonvale::TimePoint date, const auto& existing) {
                                            return date < *existing->timestamp();
                                        });
    entries.insert(place, std::move(entry));
    if (entries.size() > kMaxHistoryEntries)
        entries.erase(entries.begin());
    history_.store();
    return device_;
}

// The screen size is "0x0" when the host gives no callback or no size. The shared flag is set only
// at the end, under the shared lock, once the country code and wrapper SDK have been copied in.
std::shared_ptr<TQTMDevice> TQTMDeviceTracker::updatedDevice()
{
    std::lock_guard lock(mutex_);
    auto device = std::make_shared<TQTMDevice>();
    device->setSdkName(TQTMUtility::sdkName());
    device->setSdkVersion(TQTMUtility::sdkVersion());
    device->setModel(sonvale::hostinfo::dmiValue("product_name").value_or(kUnknown));
    device->setOemName(sonvale::hostinfo::dmiValue("sys_vendor"));
    const auto system = sonvale::hostinfo::operatingSystemDescription();
    device->setOsName(system.name);
    device->setOsVersion(system.version);
    device->setOsBuild(system.build);
    const auto languages = sonvale::hostinfo::preferredLanguages();
    device->setLocale(locale(sonvale::hostinfo::messagesLocaleName(),
                             languages.empty() ? std::nullopt : std::optional(languages.front()),
                             sonvale::hostinfo::currentLocaleName()));
    device->setTimeZoneOffset(sonvale::hostinfo::utcOffsetMinutes(clock_.now()));
    const auto screen = host_.mainScreenSize ? host_.mainScreenSize() : std::nullopt;
    device->setScreenSize(
        screen ? std::to_string(screen->first) + "x" + std::to_string(screen->second) : "0x0");
    device->setAppVersion(
        host_.appInfo.stringForInfoDictionaryKey(sonvale::AppInfo::kShortVersionKey));
    device->setAppBuild(host_.appInfo.stringForInfoDictionaryKey(sonvale::AppInfo::kVersionKey));
    device->setAppNamespace(host_.appInfo.bundleIdentifier());

    std::lock_guard sharedLock(shared().mutex);
    device->setCarrierCountry(shared().countryCode);
    refreshWrapperSdk(*device);
    shared().upToDate = true;
    return device;
}

// Returns the latest entry at or before `date`. A date before every entry gets the oldest entry.
// With entries at 10 and 20, a date of 15 gives the entry at 10, 5 also gives 10, and 20 gives 20.
std::shared_ptr<TQTMDevice>
TQTMDeviceTracker::deviceForTimestamp(const std::optional<sonvale::TimePoint>& date)
{
    std::lock_guard lock(mutex_);
    const auto& entries = history_.entries();
    if (!date || entries.empty())
        return device();
    const auto after = std::upper_bound(entries.begin(), entries.end(), *date,
                                        [](sonvale::TimePoint when, const auto& existing) {
                                            return when < *existing->timestamp();
                                        });
    if (after == entries.begin())
        return entries.front()->device();
    return (*std::prev(after))->device();
}

// Keeps only the newest entry, which describes the current device.
void TQTMDeviceTracker::clearDevices()
{
    std::lock_guard lock(mutex_);
    auto& entries = history_.entries();
    if (entries.size() > 1)
        entries.erase(entries.begin(), entries.end() - 1);
    history_.store();
}

// Drops the last history entry, so that the device rebuilt with the new wrapper SDK takes its
// place instead of being added beside it.
void TQTMDeviceTracker::setWrapperSdk(std::shared_ptr<TQTMWrapperSdk> wrapperSdk)
{
    std::lock_guard lock(mutex_);
    {
        std::lock_guard sharedLock(shared().mutex);
        shared().wrapperSdk = std::move(wrapperSdk);
        shared().upToDate = false;
    }
    history_.removeLast();
    device();
}

std::shared_ptr<TQTMWrapperSdk> TQTMDeviceTracker::wrapperSdk() const
{
    std::lock_guard lock(shared().mutex);
    return shared().wrapperSdk;
}

void TQTMDeviceTracker::setCountryCode(std::optional<std::string> countryCode)
{
    std::lock_guard lock(shared().mutex);
    shared().countryCode = std::move(countryCode);
    shared().upToDate = false;
}

std::optional<std::string> TQTMDeviceTracker::countryCode() const
{
    std::lock_guard lock(shared().mutex);
    return shared().countryCode;
}

// Without a wrapper SDK, the device's wrapper and live-update fields are left unset.
void TQTMDeviceTracker::refreshWrapperSdk(TQTMDevice& device)
{
    std::lock_guard lock(shared().mutex);
    const auto& wrapper = shared().wrapperSdk;
    if (!wrapper)
        return;
    device.setWrapperSdkVersion(wrapper->wrapperSdkVersion());
    device.setWrapperSdkName(wrapper->wrapperSdkName());
    device.setWrapperRuntimeVersion(wrapper->wrapperRuntimeVersion());
    device.setLiveUpdateReleaseLabel(wrapper->liveUpdateReleaseLabel());
    device.setLiveUpdateDeploymentKey(wrapper->liveUpdateDeploymentKey());
    device.setLiveUpdatePackageHash(wrapper->liveUpdatePackageHash());
}

// Returns "C" for an empty messages locale, and "C" or "POSIX" as they stand. Otherwise the
// preferred language supplies language and script, and a missing country is taken from the current
// locale. For example, messages "de_DE.UTF-8", preferred "sr@latin" and current "fr_FR.UTF-8" give
// "sr-Latn_FR".
std::string TQTMDeviceTracker::locale(const std::string& messagesLocale,
                                      const std::optional<std::string>& preferredLanguage,
                                      const std::string& currentLocale)
{
    const std::string messages = parsePosixLocale(messagesLocale).language;
    if (messages.empty() || messages == "C" || messages == "POSIX")
        return messages.empty() ? "C" : messages;
    const PosixLocale current = parsePosixLocale(currentLocale);
    PosixLocale preferred = parsePosixLocale(preferredLanguage.value_or(messagesLocale));
    if (preferred.language.empty())
        preferred = parsePosixLocale(messagesLocale);
    if (preferred.country.empty())
        preferred.country = current.country;
    std::string text = preferred.language;
    if (!preferred.script.empty())
        text += "-" + preferred.script;
    if (!preferred.country.empty())
        text += "_" + preferred.country;
    return text;
}
