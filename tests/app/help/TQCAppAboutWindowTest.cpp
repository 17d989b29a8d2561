/*
 * Tests the single About window: showAbout makes it or brings the existing one forward, current()
 * reports it, and it is gone once closed. A second test renders a fresh window in each screenshot
 * look.
 */
#include "app/help/TQCAppAboutWindow.h"
#include "platform/tqkit-ui/TQKitAppInfo.h"
#include "tests/support/QtTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TQCAppAboutWindowTest, ShowsTheVersionTheLicenceAndTheLibrariesOnce)
{
    // The version label is derived from this id; the info is reset at the end so later tests see
    // the default.
    TQKitAppInfo::setCurrent({.versionId = u"com.telquor.Sonvale-FS-1.0.21"_s});
    TQCAppAboutWindow* about = TQCAppAboutWindow::showAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), u"About Sonvale"_s);
    EXPECT_EQ(about->versionLabel()->text(), u"Version 1.0.21"_s);
    EXPECT_TRUE(about->findChild<QLabel*>(u"licenceLabel"_s)->text().contains(u"GNU General Public License"_s));
    const QString credits = about->creditsView()->toPlainText();
    for (const QString& library : {u"Qt"_s, u"FFmpeg"_s, u"LAME"_s, u"TagLib"_s, u"libcue"_s, u"SQLite"_s})
        EXPECT_TRUE(credits.contains(library)) << library.toStdString();

    // Asked again, the same window comes forward; Ctrl+W closes it, as it closes the other windows.
    EXPECT_EQ(TQCAppAboutWindow::showAbout(), about);
    // Ctrl+W reaches only the active window, so activation is awaited before the key is sent.
    QApplication::setActiveWindow(about);
    ASSERT_TRUE(sonvale::test::pumpUntil([&] { return about->isActiveWindow(); }));
    QTest::keyClick(about, Qt::Key_W, Qt::ControlModifier);
    sonvale::test::pumpEvents();
    EXPECT_EQ(TQCAppAboutWindow::current(), nullptr);
    TQKitAppInfo::setCurrent({});
}

// Looked at in every look: made afresh, as a window opened in that look would be.
TEST(TQCAppAboutWindowTest, Screenshots)
{
    TQKitAppInfo::setCurrent({.versionId = u"com.telquor.Sonvale-FS-1.0.21"_s});
    // The window is closed at the end of each pass, so the next showAbout builds it anew under the
    // next look.
    for (const sonvale::test::ScreenshotLook& look : sonvale::test::kScreenshotLooks) {
        const sonvale::test::ScreenshotLookScope scope(look);
        TQCAppAboutWindow* about = TQCAppAboutWindow::showAbout();
        sonvale::test::pumpEvents();
        EXPECT_FALSE(
            sonvale::test::saveScreenshot(about, u"app-about-window-"_s + sonvale::test::screenshotLookSuffix(look))
                .empty());
        about->close();
        sonvale::test::pumpEvents();
    }
    TQKitAppInfo::setCurrent({});
}

} // namespace
