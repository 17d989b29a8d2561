#include "app/help/TQCAppUserGuide.h"
#include "app/help/TQCAppUserGuideWindow.h"
#include "tests/support/QtTestSupport.h"

#include <QFile>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TQCAppUserGuideTest, LeavesOutTheSectionsMarkedForDevelopers)
{
    const QString readme = u"# Sonvale\n\nConverts audio.\n\n## Building\n<!-- for developers -->\n\n    scripts/build\n\n"
                           "## Where Sonvale keeps its files\n\nSettings.\n\n## Tests\n<!-- for developers -->\nctest\n"_s;
    EXPECT_EQ(TQCAppUserGuideMarkdown(readme),
              u"# Sonvale\n\nConverts audio.\n\n## Where Sonvale keeps its files\n\nSettings.\n"_s);
    EXPECT_EQ(TQCAppUserGuideMarkdown(u"Plain text only\n"_s), u"Plain text only\n"_s);
}

TEST(TQCAppUserGuideTest, TheBuiltInGuideIsTheReadmeOfThisBuildShownInItsWindow)
{
    QFile readme(QStringLiteral(SONVALE_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString guide = TQCAppUserGuideText();
    EXPECT_EQ(guide, TQCAppUserGuideMarkdown(QString::fromUtf8(readme.readAll())));
    EXPECT_TRUE(guide.startsWith(u"# Sonvale"_s));

    TQCAppUserGuideWindow* window = TQCAppUserGuideWindow::showGuide();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), u"Sonvale Help"_s);
    EXPECT_TRUE(window->textView()->toPlainText().startsWith(u"Sonvale"_s));
    EXPECT_FALSE(window->textView()->toPlainText().contains(u"<!--"_s));
    EXPECT_EQ(TQCAppUserGuideWindow::showGuide(), window);
    window->close();
    sonvale::test::pumpEvents();
    EXPECT_EQ(TQCAppUserGuideWindow::current(), nullptr);
}

} // namespace
