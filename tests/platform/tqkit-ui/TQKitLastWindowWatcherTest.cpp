#include "platform/tqkit-ui/TQKitLastWindowWatcher.h"
#include "tests/support/QtTestSupport.h"

#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using sonvale::test::pumpEvents;

TEST(TQKitLastWindowWatcherTest, ReportsOnlyWhenNoWindowIsLeftHowever)
{
    int gone = 0;
    const TQKitLastWindowWatcher watcher([&gone] { ++gone; });
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(0, 0));
    pumpEvents();

    first.close();
    menu.hide(); // a menu is no window
    pumpEvents();
    EXPECT_EQ(gone, 0);

    // A window that hides instead of closing, as a progress window does.
    second.hide();
    pumpEvents();
    EXPECT_EQ(gone, 1);

    // Flags changed on the last window: hidden and shown again at once.
    second.show();
    pumpEvents();
    second.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    second.show();
    pumpEvents();
    EXPECT_EQ(gone, 1);
}

} // namespace
