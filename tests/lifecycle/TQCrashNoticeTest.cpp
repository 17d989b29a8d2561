/*
 * Checks the crash notice's alert through the scripted alert responder. Each test sets the current
 * application info, keeps SupportPages alive to catch https URLs in place of a browser, scripts
 * the button the responder answers with, and shows the notice for a collector host or for none. It
 * then pumps events and inspects the single recorded request: title, message, buttons and parent.
 * The texts depend on two inputs, whether a support page is configured and whether a collector is
 * named.
 */
#include "lifecycle/TQCrashNotice.h"

#include "platform/tqkit-ui/TQKitAppInfo.h"
#include "tests/support/QtTestSupport.h"

#include <QDesktopServices>
#include <QMainWindow>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

// Registers itself as the https URL handler, so QDesktopServices::openUrl on an https address
// calls open instead of a browser; the destructor removes the handler again.
class SupportPages final : public QObject {
    Q_OBJECT

public:
    SupportPages() { QDesktopServices::setUrlHandler(u"https"_s, this, "open"); }
    ~SupportPages() override { QDesktopServices::unsetUrlHandler(u"https"_s); }

    // Every URL handed over, in order; tests compare it with the support page to count how often
    // it was opened.
    QStringList urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url.toString()); }
};

TEST(TQCrashNoticeTest, TheNoticeTellsOfTheCrashAndContinueOpensTheSupportPage)
{
    TQKitAppInfo info;
    info.supportPageUrl = u"https://www.telquor.com/support/"_s;
    TQKitAppInfo::setCurrent(info);
    const SupportPages opened;
    // The notice stays with the application's window, never behind it.
    QMainWindow window;
    window.show();
    window.activateWindow();
    // Waiting until the window is active gives the notice that window to attach to, which the
    // parent check below expects.
    ASSERT_TRUE(pumpUntil([&] { return window.isActiveWindow(); }));

    // The alternate button (Cancel) answers the first round and the default button (Continue) the
    // second; one support-page open is expected across both rounds, so only Continue opens it.
    for (const int button : {kTQKitAlertAlternateButton, kTQKitAlertDefaultButton}) {
        // Reset clears the previous round's request so index 0 is this round's notice.
        scriptedResponder().reset();
        scriptedResponder().setRule([button](const TQKitAlertRequest&) { return TQKitAlertAnswer{button, false}; });
        TQCrashNoticeShow(u"collector.example"_s);
        // Pumping lets the notice's work reach the responder before its requests are read.
        pumpEvents();
        ASSERT_EQ(scriptedResponder().requests().size(), 1);
        const TQKitAlertRequest& notice = scriptedResponder().requests()[0];
        EXPECT_EQ(notice.title, u"Sonvale had a problem and crashed"_s);
        EXPECT_TRUE(notice.message.startsWith(u"We are sorry that this crash occurred. Our goal is to prevent crashes "
                                              "like this from occurring in the future.\n\nA report of the crash goes to "
                                              "collector.example now, as Sonvale starts: where in Sonvale"_s))
            << notice.message.toStdString();
        EXPECT_TRUE(notice.message.contains(u"\n\nPlease help us"_s));
        EXPECT_TRUE(notice.message.endsWith(u"provide a workaround for the problem. Continue opens the support page in "
                                            "your web browser, where you can tell us.\n\nThanks for your help in "
                                            "improving Sonvale.\n"_s));
        ASSERT_EQ(notice.buttons.size(), 2);
        EXPECT_EQ(notice.buttons[0].title, u"Continue"_s);
        EXPECT_EQ(notice.buttons[1].title, u"Cancel"_s);
        // The notice must take the active main window as its parent.
        EXPECT_EQ(notice.parent, &window);
    }
    EXPECT_EQ(opened.urls, QStringList{u"https://www.telquor.com/support/"_s}); // Cancel opened nothing
}

// Built without a support page, Continue has nowhere to lead: it stands alone and only ends the
// notice, which says where the report went and asks for no details, having no place to take them.
TEST(TQCrashNoticeTest, WithoutASupportPageContinueAloneEndsTheNotice)
{
    // An empty TQKitAppInfo carries no support page URL.
    TQKitAppInfo::setCurrent(TQKitAppInfo{});
    const SupportPages opened;
    scriptedResponder().reset();
    // The scripted default answer presses Continue; with no page configured, the URL list must
    // stay empty.
    scriptedResponder().setRule([](const TQKitAlertRequest&) { return TQKitAlertAnswer{kTQKitAlertDefaultButton, false}; });
    TQCrashNoticeShow(u"collector.example"_s);
    pumpEvents();
    ASSERT_EQ(scriptedResponder().requests().size(), 1);
    const TQKitAlertRequest& notice = scriptedResponder().requests()[0];
    EXPECT_EQ(notice.title, u"Sonvale had a problem and crashed"_s);
    EXPECT_TRUE(notice.message.contains(u"A report of the crash goes to collector.example now"_s));
    // Neither the request for details nor a mention of the support page may appear when there is
    // nowhere to send details.
    EXPECT_FALSE(notice.message.contains(u"detailed information"_s));
    EXPECT_FALSE(notice.message.contains(u"support page"_s));
    ASSERT_EQ(notice.buttons.size(), 1);
    EXPECT_EQ(notice.buttons[0].title, u"Continue"_s);
    EXPECT_TRUE(opened.urls.isEmpty());
}

// With no collector configured the report stays on disk: the notice says so and asks for nothing,
// not even with a support page to lead to.
TEST(TQCrashNoticeTest, AReportKeptOnDiskAsksForNothingAndContinueStandsAlone)
{
    TQKitAppInfo info;
    info.supportPageUrl = u"https://www.telquor.com/support/"_s;
    TQKitAppInfo::setCurrent(info);
    const SupportPages opened;
    scriptedResponder().reset();
    scriptedResponder().setRule([](const TQKitAlertRequest&) { return TQKitAlertAnswer{kTQKitAlertDefaultButton, false}; });
    // Passing no collector name; the whole message is checked, and it asks for nothing although a
    // support page is set.
    TQCrashNoticeShow({});
    pumpEvents();
    ASSERT_EQ(scriptedResponder().requests().size(), 1);
    const TQKitAlertRequest& notice = scriptedResponder().requests()[0];
    EXPECT_EQ(notice.title, u"Sonvale had a problem and crashed"_s);
    EXPECT_EQ(notice.message, u"We are sorry that this crash occurred. Our goal is to prevent crashes like this from "
                              "occurring in the future.\n\nA report of the crash is kept on this computer and sent "
                              "nowhere.\n"_s);
    ASSERT_EQ(notice.buttons.size(), 1);
    EXPECT_EQ(notice.buttons[0].title, u"Continue"_s);
    EXPECT_TRUE(opened.urls.isEmpty());
}

} // namespace
} // namespace sonvale::test

#include "TQCrashNoticeTest.moc"
