/*
 * Checks where TQKitCascadeTopLeft puts a new window of a given frame size within a screen area,
 * given the main window to avoid and the most recently placed window. A first window goes right,
 * left, below or above the main window with an 8-pixel gap, for example 100 + 500 + 8 = 608 to its
 * right. Each later one steps 24 pixels on from the newest, away from the main window, and goes
 * back to the first place when a step would leave the area. The second test chains 40 placements
 * and requires each to stay inside the area and clear of the main window.
 */
#include "platform/tqkit-ui/TQKitWindowServices.h"

#include <QRect>

#include <gtest/gtest.h>

namespace {

// The area ends at x 1600 and y 1000, so a 600 by 400 frame needs a top-left within x 0..1000 and
// y 30..600.
const QRect kArea(0, 30, 1600, 970); // below a panel
const QSize kFrame(600, 400);

TEST(TQKitCascadeTest, NewWindowsGoBesideTheMainWindowAndStepOn)
{
    const struct {
        const char* what;
        QRect avoid;
        QRect newest;
        QSize frame;
        QPoint expected;
    } cases[] = {
        {"right of the main window", {100, 100, 500, 400}, {}, kFrame, {608, 100}},
        {"a step on", {100, 100, 500, 400}, {608, 100, 600, 400}, kFrame, {632, 124}},
        {"back when a step leaves the screen", {100, 100, 500, 400}, {990, 590, 600, 400}, kFrame, {608, 100}},
        {"left of a main window on the right", {1000, 100, 500, 400}, {}, kFrame, {392, 100}},
        {"stepping away from it", {1000, 100, 500, 400}, {392, 100, 600, 400}, kFrame, {368, 124}},
        {"below a wide main window", {0, 30, 1400, 500}, {}, kFrame, {0, 538}},
        {"above a main window at the bottom", {300, 600, 1000, 390}, {}, kFrame, {300, 192}},
        {"stepping up from there", {300, 600, 1000, 390}, {300, 192, 600, 400}, kFrame, {324, 168}},
        {"no room anywhere: covering the least of it", {200, 100, 1200, 850}, {}, kFrame, {1000, 100}},
        {"no main window: the middle", {}, {}, kFrame, {499, 314}},
        {"larger than the screen", {100, 100, 500, 400}, {}, {2000, 1200}, {0, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQKitCascadeTopLeft(kArea, c.frame, c.avoid, c.newest), c.expected) << c.what;
}

TEST(TQKitCascadeTest, ManyWindowsStayOnTheScreenAndOffTheMainWindow)
{
    for (const QRect& avoid : {QRect(100, 100, 500, 400), QRect(1000, 500, 500, 400), QRect(0, 30, 1400, 500),
                               QRect(300, 600, 1000, 390)}) {
        QRect newest;
        for (int n = 0; n < 40; ++n) {
            newest = QRect(TQKitCascadeTopLeft(kArea, kFrame, avoid, newest), kFrame);
            ASSERT_TRUE(kArea.contains(newest)) << n;
            ASSERT_FALSE(newest.intersects(avoid)) << n;
        }
    }
}

} // namespace
