/*
 * Decides when to ask the user to rate the application and shows that question. The settings
 * (texts, link, day and count thresholds, gate, clock) live in one process-wide Values struct that
 * is never saved. Use counts, first-use and answer times, the tracked version and the last answer
 * live in the user defaults, read and written through on every access. incrementAndRate counts a
 * use or significant event, asks testRatingConditions, and showRatingAlert records the button
 * pressed as rated, declined or remind-later. A change in the build version restarts the counts
 * and the first-use time but keeps the last answer.
 */
#include "lifecycle/TQAppirater.h"

#include "lifecycle/TQAnalytics.h"
#include "platform/system/AppInfo.h"
#include "platform/system/Clock.h"
#include "platform/system/UserDefaults.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitApplicationFacts.h"
#include "platform/tqkit-ui/TQKitReachability.h"
#include "platform/tqkit-ui/TQKitWindowServices.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"

#include <QDialog>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr int kShortestText = 4; // texts of this length or shorter count as unset
// testRatingConditions refuses while more than this many windows are open.
constexpr int kMostWindows = 5;
// Both TQKit gate counts must reach this before a prompt.
constexpr int kGateCountMinimum = 5;

constexpr const char* kUseCount = "kTQRateUseCount";
constexpr const char* kSignificantEventCount = "kTQRateSignificantEventCount";
constexpr const char* kRatedCurrentVersion = "kTQRateRatedCurrentVersion";
constexpr const char* kDeclinedToRate = "kTQRateDeclinedToRate";
constexpr const char* kFirstUseDate = "kTQRateFirstUseDate";
constexpr const char* kReminderRequestDate = "kTQRateReminderRequestDate";
constexpr const char* kCurrentVersion = "kTQRateCurrentVersion";
constexpr const char* kReminderRequestURL = "kTQRateReminderRequestURL";

// Configuration only, held in memory for the process; alertShowing keeps a second alert from
// opening while one is up, and a null clock means the system clock.
struct Values {
    bool enabled = true;
    QString appId;
    std::optional<QString> titleFormat;
    std::optional<QString> question;
    std::optional<QString> url;
    double daysUntilPrompt = 30;
    double daysBeforeReminding = 1;
    double daysToPromptAgain = 365;
    long usesUntilPrompt = 20;
    long sigEventsUntilPrompt = 0;
    TQAppirater::Gate gate = nullptr;
    bool alertShowing = false;
    sonvale::Clock* clock = nullptr;
};

Values& values()
{
    static Values shared;
    return shared;
}

// --- Storage: the user defaults, read and written through on every access -----------------------

std::shared_ptr<sonvale::UserDefaults> defaults() { return sonvale::UserDefaults::standard(); }

// Each reader treats a missing value, or one of another JSON type, as empty, false or 0.
QString stringForKey(const char* key)
{
    const std::optional<nlohmann::json> value = defaults()->objectForKey(key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}
void setStringForKey(const QString& value, const char* key)
{
    (void)defaults()->setObjectForKey(value.toStdString(), key);
}
bool boolForKey(const char* key)
{
    const std::optional<nlohmann::json> value = defaults()->objectForKey(key);
    return value && value->is_boolean() && value->get<bool>();
}
void setBoolForKey(bool value, const char* key) { (void)defaults()->setObjectForKey(value, key); }
long integerForKey(const char* key)
{
    const std::optional<nlohmann::json> value = defaults()->objectForKey(key);
    return value && value->is_number() ? value->get<long>() : 0;
}
void setIntegerForKey(long value, const char* key) { (void)defaults()->setObjectForKey(value, key); }
double timestampForKey(const char* key)
{
    const std::optional<nlohmann::json> value = defaults()->objectForKey(key);
    return value && value->is_number() ? value->get<double>() : 0.0;
}
void setTimestampForKey(double value, const char* key) { (void)defaults()->setObjectForKey(value, key); }

double now()
{
    // All times here are seconds since the epoch as doubles, from the clock given to setClock or
    // else the system clock.
    sonvale::Clock& clock = values().clock ? *values().clock : sonvale::systemClock();
    return std::chrono::duration<double>(clock.now().time_since_epoch()).count();
}
double secondsSinceTimestampForKey(const char* key)
{
    const double stamp = timestampForKey(key);
    // A stamp of 0 or below means never set and gives 0 seconds, not the time since the epoch.
    return stamp <= 0 ? 0 : now() - stamp;
}

void checkAndInitTimestampOfFirstLaunch()
{
    // Sets the first-use time only once; later calls keep it.
    if (timestampForKey(kFirstUseDate) == 0)
        setTimestampForKey(now(), kFirstUseDate);
}

QString currentRequestURL()
{
    // An empty string when no link is configured, so the stored answer link is then compared with
    // an empty text.
    const std::optional<QUrl> url = TQAppirater::ratingURL();
    return url ? url->toString() : QString();
}

// A configured text: longer than the shortest counts; a short one means "none"; nothing stored
// gives the built-in text.
std::optional<QString> configuredText(const std::optional<QString>& stored, const QString& builtIn)
{
    if (!stored || stored->isEmpty())
        return builtIn;
    // Example: a stored "Rate" (4 characters) gives no text, which makes
    // configurationIsSuitableForRating false.
    if (stored->size() > kShortestText)
        return stored;
    return std::nullopt;
}

} // namespace

void TQAppirater::setClock(sonvale::Clock* clock) { values().clock = clock; }

void TQAppirater::setEnabledFlag(bool enabled) { values().enabled = enabled; }

void TQAppirater::setEnabledFlagIncreaseCountersWhenEnabled(bool enabled, bool increase)
{
    // Only a switch from off to on with increase set raises both thresholds by 2, e.g. 20 uses to
    // 22; they stay raised for the rest of the process.
    if (enabled && increase && !values().enabled) {
        values().usesUntilPrompt += 2;
        values().sigEventsUntilPrompt += 2;
    }
    values().enabled = enabled;
}

bool TQAppirater::isEnabled() { return values().enabled; }
void TQAppirater::setAppId(const QString& appId) { values().appId = appId; }
QString TQAppirater::appId() { return values().appId; }
void TQAppirater::setRatingTitleFormat(const std::optional<QString>& format) { values().titleFormat = format; }
void TQAppirater::setRatingQuestion(const std::optional<QString>& question) { values().question = question; }
void TQAppirater::setRatingURL(const std::optional<QString>& url) { values().url = url; }

std::optional<QString> TQAppirater::ratingTitleFormat()
{
    return configuredText(values().titleFormat, u"Like '%@'?"_s);
}

std::optional<QString> TQAppirater::ratingQuestion()
{
    return configuredText(values().question,
                          u"Please rate it on the App Store. This will help us to work on future improvements."_s);
}

// Without a configured link there is none: Sonvale is not sold in a store whose review page could
// stand in.
std::optional<QUrl> TQAppirater::ratingURL()
{
    const std::optional<QString>& stored = values().url;
    // The same length rule as the texts: 4 characters or fewer is no link, and a text that does
    // not parse as a valid URL is none too.
    if (!stored || stored->size() <= kShortestText)
        return std::nullopt;
    const QUrl url(*stored);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

void TQAppirater::setDaysUntilPrompt(double days) { values().daysUntilPrompt = days; }
double TQAppirater::secondsUntilPrompt() { return values().daysUntilPrompt * kSecondsPerDay; }
void TQAppirater::setDaysBeforeReminding(double days) { values().daysBeforeReminding = days; }
double TQAppirater::secondsBeforeReminding() { return values().daysBeforeReminding * kSecondsPerDay; }
// Zero or negative days fall back to 365.
void TQAppirater::setDaysToPromptAgain(double days) { values().daysToPromptAgain = days > 0 ? days : 365; }
double TQAppirater::secondsUntilPromptAgain() { return values().daysToPromptAgain * kSecondsPerDay; }
void TQAppirater::setUsesUntilPrompt(long uses) { values().usesUntilPrompt = uses; }
long TQAppirater::usesUntilPrompt() { return values().usesUntilPrompt; }
// Changes only the in-memory threshold and returns the new value; nothing is saved.
long TQAppirater::incUsesUntilPrompt(long by) { return values().usesUntilPrompt += by; }
void TQAppirater::setSigEventsUntilPrompt(long events) { values().sigEventsUntilPrompt = events; }
long TQAppirater::sigEventsUntilPrompt() { return values().sigEventsUntilPrompt; }
long TQAppirater::incSigEventsUntilPrompt(long by) { return values().sigEventsUntilPrompt += by; }
void TQAppirater::setCallback(Gate gate) { values().gate = gate; }
bool TQAppirater::isAlertShowing() { return values().alertShowing; }

bool TQAppirater::configurationIsSuitableForRating()
{
    const std::optional<QString> title = ratingTitleFormat();
    const std::optional<QString> question = ratingQuestion();
    // The built-in texts pass on their own, so in practice the link and the enabled flag decide.
    return values().enabled && ratingURL() && title && title->size() > kShortestText && question &&
           question->size() > kShortestText;
}

bool TQAppirater::incrementAndRateWindow(bool canPrompt, QWidget* window)
{
    return incrementAndRate(canPrompt, window, false);
}

bool TQAppirater::incrementSigEventAndRateWindow(bool canPrompt, QWidget* window)
{
    return incrementAndRate(canPrompt, window, true);
}

bool TQAppirater::incrementAndRate(bool canPrompt, QWidget* window, bool significantEvent)
{
    if (!configurationIsSuitableForRating())
        return false;
    // The gate is asked with 1 before counting and with 2 before showing; a false answer stops
    // there. The use or event is counted even when canPrompt is false, so counts grow on calls
    // that never prompt.
    const Gate gate = values().gate;
    if (gate && !gate(1))
        return false;
    if (significantEvent)
        checkAppVersionAndIncSigEventCount();
    else
        checkAppVersionAndIncUseCount();
    if (!canPrompt || !testRatingConditions(window) || !TQKitIsNetworkReachable())
        return false;
    if (gate && !gate(2))
        return false;
    showRatingAlert(window);
    return true;
}

bool TQAppirater::testRatingConditions(QWidget* window)
{
    if (!values().enabled)
        return false;
    // Either count must exceed its threshold: with the defaults of 20 and 0, the 21st use or the
    // first significant event passes this step.
    if (useCount() <= values().usesUntilPrompt && sigEventCount() <= values().sigEventsUntilPrompt)
        return false;
    // First use must lie at least daysUntilPrompt days back, 30 by default.
    if (secondsSinceFirstLaunch() < secondsUntilPrompt())
        return false;
    // Time since the last answer, or since first use when no answer time is stored.
    double sinceAnswer = secondsSinceReminderRequest();
    if (sinceAnswer <= 0)
        sinceAnswer = secondsSinceFirstLaunch();
    if (sinceAnswer < secondsBeforeReminding())
        return false;
    if (ratedCurrentVersion()) {
        // After a rating the prompt returns only when the link has changed since then and
        // daysToPromptAgain have passed.
        if (secondsUntilPromptAgain() <= 0 || currentAndTrackedURLMatch() || sinceAnswer < secondsUntilPromptAgain())
            return false;
    }
    if (declinedToRate()) {
        // After a decline the wait doubles while the link is the same as when declined: 365 days
        // become 730.
        const double wait = secondsUntilPromptAgain() * (currentAndTrackedURLMatch() ? 2 : 1);
        if (wait <= 0 || sinceAnswer < wait)
            return false;
    }
    int windows = 0;
    bool sheetOpen = false;
    // Any window with a sheet open, or more than five windows, holds the prompt back.
    TQKitForEachWindow([&](QWidget* shown) {
        ++windows;
        sheetOpen = sheetOpen || TQKitWindowHasSheet(shown);
    });
    if (sheetOpen || windows > kMostWindows)
        return false;
    if (TQKitRatingGateCountA() < kGateCountMinimum || TQKitRatingGateCountB() < kGateCountMinimum)
        return false;
    // A given window must be visible; with none, this step passes.
    return !window || window->isVisible();
}

void TQAppirater::showRatingAlert(QWidget* window)
{
    // Returns at once while an alert is up or the setup no longer suits rating.
    if (values().alertShowing || !configurationIsSuitableForRating())
        return;
    const std::optional<QUrl> url = ratingURL();
    const std::optional<QString> format = ratingTitleFormat();
    const std::optional<QString> question = ratingQuestion();
    if (!url || url->isEmpty() || !format || format->isEmpty() || !question || question->isEmpty())
        return;
    // " Free" and " Trial" are cut from the application name before it replaces %@: an application
    // named "Tagger Free" gets "Like 'Tagger'?" with the built-in title.
    const QString name = TQKitApplicationName().remove(u" Free"_s).remove(u" Trial"_s);
    QString title = *format;
    title.replace(u"%@"_s, name);

    values().alertShowing = true;
    // The answer arrives in the callback; the link is captured as text when the alert opens.
    TQKitRunAlert(window,
                  {{u"title"_s, title},
                   {u"message"_s, *question},
                   {u"defaultButton"_s, u"Rate It!"_s},
                   {u"alternateButton"_s, u"No, thanks"_s},
                   {u"otherButton"_s, u"Later"_s},
                   {u"flags"_s, 10}},
                  [link = url->toString()](int button, bool) {
                      // Cleared first so a later call can prompt again; the default button records
                      // a rating and opens the link, the alternate a decline, any other a
                      // reminder, each posting its analytics event.
                      values().alertShowing = false;
                      if (button == kTQKitAlertDefaultButton) {
                          setRatedCurrentVersion();
                          TQKitOpenURL(link);
                          TQAnalyticsPostEvent("ae_appirater_rate");
                      } else if (button == kTQKitAlertAlternateButton) {
                          setDeclinedToRate();
                          TQAnalyticsPostEvent("ae_appirater_declined");
                      } else {
                          setRemindLater();
                          TQAnalyticsPostEvent("ae_appirater_remind");
                      }
                  });
}

// --- Counters and answers ------------------------------------------------------------------------

void TQAppirater::clearCounters()
{
    // Forgets everything stored: counts, answers, tracked version and link; the first-use time
    // restarts at now.
    setTimestampForKey(now(), kFirstUseDate);
    setTimestampForKey(0, kReminderRequestDate);
    setIntegerForKey(0, kUseCount);
    setIntegerForKey(0, kSignificantEventCount);
    setStringForKey({}, kCurrentVersion);
    setStringForKey({}, kReminderRequestURL);
    setBoolForKey(false, kRatedCurrentVersion);
    setBoolForKey(false, kDeclinedToRate);
}

void TQAppirater::resetCounters()
{
    // Used on a version change: counts and the answer time restart and the version becomes
    // current, but the rated and declined flags and the stored link stay.
    setTimestampForKey(now(), kFirstUseDate);
    setTimestampForKey(0, kReminderRequestDate);
    setIntegerForKey(0, kUseCount);
    setIntegerForKey(0, kSignificantEventCount);
    setStringForKey(currentAppVersion(), kCurrentVersion);
}

void TQAppirater::checkAppVersionAndIncUseCount()
{
    // An empty tracked version is first set to the current one, so the very first use counts; a
    // changed version resets the counters and this use itself is not counted.
    checkAndInitTimestampOfFirstLaunch();
    if (trackedAppVersion() == currentAppVersion())
        setIntegerForKey(useCount() + 1, kUseCount);
    else
        resetCounters();
}

void TQAppirater::checkAppVersionAndIncSigEventCount()
{
    checkAndInitTimestampOfFirstLaunch();
    if (trackedAppVersion() == currentAppVersion())
        setIntegerForKey(sigEventCount() + 1, kSignificantEventCount);
    else
        resetCounters();
}

void TQAppirater::setRatedCurrentVersion()
{
    checkAndInitTimestampOfFirstLaunch();
    // Rated, declined and remind-later each stamp the answer time and the current link, which
    // testRatingConditions later compares against.
    setTimestampForKey(now(), kReminderRequestDate);
    setStringForKey(currentRequestURL(), kReminderRequestURL);
    setBoolForKey(true, kRatedCurrentVersion);
    setBoolForKey(false, kDeclinedToRate);
}

void TQAppirater::setDeclinedToRate()
{
    checkAndInitTimestampOfFirstLaunch();
    setTimestampForKey(now(), kReminderRequestDate);
    setStringForKey(currentRequestURL(), kReminderRequestURL);
    setBoolForKey(true, kDeclinedToRate);
    setBoolForKey(false, kRatedCurrentVersion);
}

void TQAppirater::setRemindLater()
{
    checkAndInitTimestampOfFirstLaunch();
    setTimestampForKey(now(), kReminderRequestDate);
    setStringForKey(currentRequestURL(), kReminderRequestURL);
    // Raises both in-memory thresholds by 3 (20 uses becomes 23), then zeroes both stored counts
    // and clears the earlier answer.
    incUsesUntilPrompt(3);
    incSigEventsUntilPrompt(3);
    setIntegerForKey(0, kUseCount);
    setIntegerForKey(0, kSignificantEventCount);
    setBoolForKey(false, kRatedCurrentVersion);
    setBoolForKey(false, kDeclinedToRate);
}

bool TQAppirater::ratedCurrentVersion() { return boolForKey(kRatedCurrentVersion); }
bool TQAppirater::declinedToRate() { return boolForKey(kDeclinedToRate); }
long TQAppirater::useCount() { return integerForKey(kUseCount); }
long TQAppirater::sigEventCount() { return integerForKey(kSignificantEventCount); }

double TQAppirater::secondsSinceFirstLaunch()
{
    // Stamps the first use when none is stored, so the result is 0 rather than the time since the
    // epoch.
    checkAndInitTimestampOfFirstLaunch();
    return secondsSinceTimestampForKey(kFirstUseDate);
}

double TQAppirater::secondsSinceReminderRequest() { return secondsSinceTimestampForKey(kReminderRequestDate); }

// Two absent links compare equal, as both read as empty strings.
bool TQAppirater::currentAndTrackedURLMatch() { return currentRequestURL() == stringForKey(kReminderRequestURL); }

QString TQAppirater::currentAppVersion()
{
    // The build version key, not the short version; empty when the app info lacks it.
    return QString::fromStdString(
        sonvale::AppInfo::main().stringForInfoDictionaryKey(sonvale::AppInfo::kVersionKey).value_or(""));
}

QString TQAppirater::trackedAppVersion()
{
    QString tracked = stringForKey(kCurrentVersion);
    // An empty stored version is replaced by the current one and saved.
    if (tracked.isEmpty()) {
        tracked = currentAppVersion();
        setStringForKey(tracked, kCurrentVersion);
    }
    return tracked;
}
