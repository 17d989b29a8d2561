/*
 * Checks that the built-in guide text equals the file named by SONVALE_USER_GUIDE. It also checks
 * that the guide window shows that text once, with the same window returned when asked again and
 * none after closing, and that the guide names no build or test tooling.
 */
#include "app/help/TQCAppUserGuide.h"
#include "app/help/TQCAppUserGuideWindow.h"
#include "tests/support/QtTestSupport.h"

#include <QFile>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TQCAppUserGuideTest, TheBuiltInGuideIsTheUsersGuideOfThisBuildShownInItsWindow)
{
    QFile source(QStringLiteral(SONVALE_USER_GUIDE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString guide = TQCAppUserGuideText();
    EXPECT_EQ(guide, QString::fromUtf8(source.readAll()));
    EXPECT_TRUE(guide.startsWith(u"# Sonvale Help"_s));

    TQCAppUserGuideWindow* window = TQCAppUserGuideWindow::showGuide();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), u"Sonvale Help"_s);
    // The heading's "# " is absent from the plain text, so the markdown is rendered rather than
    // shown raw.
    EXPECT_TRUE(window->textView()->toPlainText().startsWith(u"Sonvale Help"_s));
    EXPECT_EQ(TQCAppUserGuideWindow::showGuide(), window);
    window->close();
    sonvale::test::pumpEvents();
    EXPECT_EQ(TQCAppUserGuideWindow::current(), nullptr);
}

// The guide is for the people who use the program: what builds or tests it stays in the README.
TEST(TQCAppUserGuideTest, TheGuideSaysNothingOfBuildingOrTesting)
{
    const QString guide = TQCAppUserGuideText();
    for (const QString& developerWord :
         {u"scripts/"_s, u"cmake"_s, u"ctest"_s, u"SANITIZE"_s, u"ASAN_OPTIONS"_s, u"-DSONVALE"_s, u"fixture"_s})
        EXPECT_FALSE(guide.contains(developerWord, Qt::CaseInsensitive)) << developerWord.toStdString();
}

} // namespace
