/*
 * Keeps the primary screen's size in one atomic word so that the telemetry device tracker can read
 * it from its own threads without asking Qt. Install follows the current primary screen and each
 * later one; each stored change also tells the tracker to rebuild its device record. Screens that
 * stop being primary keep their connection, but their changes are ignored.
 */
#include "lifecycle/TQTelemetryScreen.h"

#include "telemetry/TQTMDeviceTracker.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cstdint>

namespace {

// Width in the high half, height in the low half; 0 while there is no screen.
std::atomic<uint64_t> primaryScreenSize = 0;

void keepSizeOf(QScreen* screen)
{
    const QSize size = screen ? screen->size() : QSize();
    // For example, 1920x1080 packs as (1920 << 32) | 1080; an empty or missing size stores 0,
    // which storedSize() reports as no screen.
    primaryScreenSize = size.isEmpty() ? 0
                                       : (uint64_t(uint32_t(size.width())) << 32) | uint32_t(size.height());
    TQTMDeviceTracker::refreshDeviceNextTime();
}

void followPrimaryScreen(QScreen* screen)
{
    keepSizeOf(screen);
    if (screen)
        QObject::connect(screen, &QScreen::geometryChanged, screen, [screen] {
            // Checked because a former primary screen's connection stays in place after the
            // primary changes.
            if (screen == QGuiApplication::primaryScreen())
                keepSizeOf(screen);
        });
}

std::optional<std::pair<int, int>> storedSize()
{
    const uint64_t size = primaryScreenSize;
    if (size == 0)
        return std::nullopt;
    return std::pair(int(size >> 32), int(uint32_t(size)));
}

} // namespace

void TQTelemetryScreenInstall()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    followPrimaryScreen(QGuiApplication::primaryScreen());
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, &followPrimaryScreen);
    TQTMDeviceTracker::Host host;
    host.mainScreenSize = &storedSize;
    TQTMDeviceTracker::setSharedHost(std::move(host));
}
