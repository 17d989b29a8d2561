/*
 * Checks TQTMDeviceTracker, which builds a device description from the host (clock, app info,
 * screen size) and the system environment. It keeps past devices in the defaults under
 * "PastDevices" and answers which device held at a given time. Each launch() resets the shared
 * instance, advances the clock by an hour unless told otherwise, and builds a new tracker over the
 * same defaults file. So each call acts as one app launch that adds to the stored history.
 */
#include "telemetry/TQTMDeviceTracker.h"

#include "platform/system/UserDefaults.h"
#include "telemetry/TQTMDevice.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"
#include "telemetry/TQTMWrapperSdk.h"

#include "tests/support/FakeClock.h"
#include "tests/telemetry/TelemetryTestSupport.h"

using namespace sonvale;
using namespace std::chrono;

namespace {

class TQTMDeviceTrackerTest : public test::TelemetryTest {
protected:
    // A new launch: new objects over the same defaults file, `later` after the previous one.
    std::unique_ptr<TQTMDeviceTracker> launch(const std::string& appVersion,
                                              nanoseconds later = hours(1))
    {
        // Reset first so the new tracker shares no state with the previous launch's shared
        // instance.
        TQTMDeviceTracker::resetSharedInstance();
        clock.advance(later);
        TQTMDeviceTracker::Host host;
        host.clock = &clock;
        host.appInfo =
            AppInfo("com.telquor.Sonvale", {{AppInfo::kShortVersionKey, appVersion},
                                            {AppInfo::kVersionKey, "build-" + appVersion}});
        host.mainScreenSize = [] { return std::make_pair(1920, 1080); };
        return std::make_unique<TQTMDeviceTracker>(freshDefaults(), host);
    }

    static std::shared_ptr<TQTMTelemetryUserDefaults> freshDefaults()
    {
        return std::make_shared<TQTMTelemetryUserDefaults>(
            std::make_shared<UserDefaults>(UserDefaults::standardPath()));
    }

    // The app versions of the stored history, oldest first.
    static std::vector<std::string> storedVersions()
    {
        // Read with the tracker's key and a limit of 100, above the five entries the tracker
        // keeps, so this shows everything stored.
        TQTMHistoryStore<TQTMDeviceHistoryInfo> stored(freshDefaults(), "PastDevices", 100);
        stored.load();
        std::vector<std::string> versions;
        for (const auto& entry : stored.entries())
            versions.push_back(entry->device()->appVersion().value_or("?"));
        return versions;
    }

    FakeClock clock{sys_days(year(2021) / 1 / 15) + hours(9)};
};

} // namespace

TEST_F(TQTMDeviceTrackerTest, BuildsTheDeviceFromTheHostAndTheSystem)
{
    // Offsets are in minutes: +5:30 gives 330, and St. John's at -3:30 gives -210 further down.
    test::ScopedEnv tz("TZ", "Asia/Kolkata");
    // The list of languages counts only under a locale of messages other than C, whatever the
    // machine's own LANG is.
    test::ScopedEnv messages("LC_ALL", "sr_RS.UTF-8");
    // The @latin modifier becomes the script subtag between language and country, giving
    // sr-Latn_RS.
    test::ScopedEnv language("LANGUAGE", "sr_RS@latin");
    const auto device = launch("1.0.21")->device();
    EXPECT_EQ(device->sdkName(), "telemetry.macos");
    EXPECT_EQ(device->sdkVersion(), "2.1.0");
    EXPECT_EQ(device->osName(), "Linux");
    EXPECT_EQ(device->timeZoneOffset(), 330);
    EXPECT_EQ(device->locale(), "sr-Latn_RS");
    EXPECT_EQ(device->screenSize(), "1920x1080");
    EXPECT_EQ(device->appVersion(), "1.0.21");
    EXPECT_EQ(device->appBuild(), "build-1.0.21");
    EXPECT_EQ(device->appNamespace(), "com.telquor.Sonvale");
    // Model and OS build depend on the machine, so only their presence is checked.
    EXPECT_TRUE(device->model());
    EXPECT_TRUE(device->osBuild());
    EXPECT_TRUE(device->isValid());

    test::ScopedEnv newfoundland("TZ", "America/St_Johns");
    EXPECT_EQ(launch("1.0.21")->device()->timeZoneOffset(), -210);
}

TEST_F(TQTMDeviceTrackerTest, SixLaunchesKeepTheNewestFiveDevices)
{
    // Six launches with the newest five kept: v1 is dropped.
    for (int i = 1; i <= 6; ++i)
        launch("v" + std::to_string(i));
    EXPECT_EQ(storedVersions(), (std::vector<std::string>{"v2", "v3", "v4", "v5", "v6"}));
}

TEST_F(TQTMDeviceTrackerTest, DeviceForTimestampAnswersTheDeviceOfThatTime)
{
    launch("A");
    const TimePoint startA = clock.now();
    auto tracker = launch("B");
    const TimePoint startB = clock.now();

    // Launch A starts at startA and launch B an hour later at startB; each case gives a time and
    // the app version expected then.
    const std::pair<std::optional<TimePoint>, const char*> cases[] = {
        {startA - seconds(1), "A"}, // before every entry: the oldest
        {startA, "A"},              // equal to an entry: that entry
        {startA + minutes(30), "A"},
        {startB, "B"},
        {startB + hours(5), "B"}, // after all: the newest
        {std::nullopt, "B"},      // no date: the current device
    };
    for (const auto& [date, version] : cases)
        EXPECT_EQ(tracker->deviceForTimestamp(date)->appVersion(), version);
}

// setCountryCode stores nothing until device() is asked again, which rebuilds the device and
// appends an entry. setWrapperSdk replaces the newest entry, so the count stays at 2. clearDevices
// leaves only the current device.
TEST_F(TQTMDeviceTrackerTest, CountryCodeAddsAnEntryAndWrapperSdkReplacesTheNewest)
{
    auto tracker = launch("1.0");
    EXPECT_FALSE(tracker->device()->carrierCountry());
    tracker->setCountryCode("DE");
    EXPECT_EQ(storedVersions().size(), 1u); // not rebuilt until asked
    // The clock moves on so the rebuilt entry gets a later stamp than the first one.
    clock.advance(minutes(1));
    EXPECT_EQ(tracker->device()->carrierCountry(), "DE");
    EXPECT_EQ(storedVersions().size(), 2u);

    tracker->setWrapperSdk(std::make_shared<TQTMWrapperSdk>(
        "3.1", "wrapper", std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(tracker->device()->wrapperSdkName(), "wrapper");
    EXPECT_EQ(storedVersions().size(), 2u);
    EXPECT_EQ(tracker->deviceForTimestamp(clock.now())->wrapperSdkName(), "wrapper");

    tracker->clearDevices();
    EXPECT_EQ(storedVersions().size(), 1u);
}

TEST_F(TQTMDeviceTrackerTest, AnUnreadableHistoryStartsEmpty)
{
    // Three bytes that are not a valid archive: the tracker starts empty and stores only this
    // launch.
    freshDefaults()->setObjectForKey(nlohmann::json::binary({1, 2, 3}), "PastDevices");
    launch("1.0");
    EXPECT_EQ(storedVersions(), std::vector<std::string>{"1.0"});
}

TEST_F(TQTMDeviceTrackerTest, ValidityAndEquality)
{
    auto device = launch("1.0")->device();
    // A copy by value, so the changes below leave the tracker's own device alone.
    TQTMDevice copy = *device;
    EXPECT_TRUE(copy.isEqual(*device));

    copy.setScreenSize("800x600");
    EXPECT_FALSE(copy.isEqual(*device));
    copy = *device;
    copy.setLiveUpdateReleaseLabel("label");
    EXPECT_FALSE(copy.isEqual(*device));

    copy = *device;
    // Without an app build the device is invalid, and the log names the field that failed.
    copy.setAppBuild(std::nullopt);
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(logs.messages().back(), "TQTMDevice: \"appBuild\" is not valid.");
}

TEST_F(TQTMDeviceTrackerTest, LocaleTextFromPosixLocaleNames)
{
    // (locale of messages, preferred language, locale of formats) -> what is sent
    const std::tuple<std::string, std::optional<std::string>, std::string, std::string> cases[] = {
        {"en_US.UTF-8", std::nullopt, "", "en_US"},
        {"sr_RS@latin", std::nullopt, "", "sr-Latn_RS"},
        {"uz_UZ.UTF-8@cyrillic", std::nullopt, "", "uz-Cyrl_UZ"},
        {"fr_CH.UTF-8", "de", "fr_CH.UTF-8", "de_CH"}, // the country of the current locale fills in
        {"pt", std::nullopt, "", "pt"},
        {"nl_BE.UTF-8", "nl_BE.UTF-8", "nl_BE.UTF-8", "nl_BE"},
        // The C locale is sent as it is, never taken for American English; its messages are
        // untranslated whatever the preferred language says.
        {"C.UTF-8", std::nullopt, "", "C"},
        {"C", "de", "", "C"},
        {"POSIX", std::nullopt, "", "POSIX"},
        {"", std::nullopt, "", "C"}, // nothing set: the C locale
    };
    // The preferred language wins over the messages locale unless the messages locale is C or
    // POSIX. A missing country is filled in from the current locale, and the encoding suffix is
    // dropped.
    for (const auto& [messages, preferred, current, expected] : cases)
        EXPECT_EQ(TQTMDeviceTracker::locale(messages, preferred, current), expected)
            << messages << " " << preferred.value_or("-") << " " << current;
}
