/*
 * Checks that the screen size in the telemetry device record, read on a worker thread after
 * `TQTelemetryScreenInstall` and a tracker reset, equals the primary screen's size written as
 * width "x" height. Both shared telemetry instances are reset at the end so later tests build
 * their own.
 */
#include "lifecycle/TQTelemetryScreen.h"

#include "telemetry/TQTMDevice.h"
#include "telemetry/TQTMDeviceTracker.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"
#include "tests/support/TempHome.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// The device record is built on a telemetry thread and still tells the primary screen's size.
TEST(TQTelemetryScreenTest, TheDeviceRecordTellsThePrimaryScreensSize)
{
    sonvale::test::TempHome home;
    TQTelemetryScreenInstall();
    // The reset makes the next `sharedInstance()` call build a new device record after the screen
    // hook is installed.
    TQTMDeviceTracker::resetSharedInstance();
    std::string reported = std::async(std::launch::async, [] {
                               return TQTMDeviceTracker::sharedInstance()->device()->screenSize().value_or("");
                           }).get();
    const QSize size = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(reported, std::to_string(size.width()) + "x" + std::to_string(size.height()));
    // Equality alone would also pass if both sides read zero, so a "0x0" report is ruled out as
    // well.
    EXPECT_NE(reported, "0x0");
    TQTMDeviceTracker::resetSharedInstance();
    TQTMTelemetryUserDefaults::resetSharedInstance();
}

} // namespace
