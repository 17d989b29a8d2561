/*
 * Tests the application's menus on a loaded main window. They check that the help submenu is
 * filled from remote parameters or copied from the main Help menu, and that the help button opens
 * one page or pops up a menu. They also cover usage events from performed commands, the menu bar's
 * layout and Alt letters, the reset item, the user guide and about windows, the preferences
 * context menu, detection by desktop entries, and introductory tooltips. OpenedUrls takes over the
 * desktop URL handlers for the schemes it lists, so pages the application opens are recorded
 * rather than launched. Tests write parameters through useParameters before load() so the menus
 * are built from them.
 */
#include "app/controls/TQAppInfoMenu.h"
#include "app/controls/TQCAppMenuObject.h"
#include "app/controls/TQMenuItemPerformer.h"
#include "app/controls/TQLyrebook.h"
#include "app/help/TQCAppAboutWindow.h"
#include "app/help/TQCAppUserGuideWindow.h"
#include "app/preferences/TQPreferencesDialogEntryPoints.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "tests/app/support/Sources.h"
#include "tests/support/PostedEvents.h"
#include "platform/system/XdgPaths.h"
#include "platform/tqkit-ui/TQKitAppInfo.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit-ui/TQKitMenuItems.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettings.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/TQKitEngineStandIn.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

#include <fstream>

using namespace Qt::StringLiterals;
using namespace sonvale::test;

namespace {

// Catches the pages the application asks the desktop to open.
class OpenedUrls final : public QObject {
    Q_OBJECT

public:
    // The javascript scheme is caught as well, so a help page with that scheme would be recorded
    // if opened; one test checks it never is.
    OpenedUrls()
    {
        for (const QString& scheme : {u"http"_s, u"https"_s, u"file"_s, u"javascript"_s})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unsetting restores Qt's default handling, so a later test does not report into a destroyed
    // object.
    ~OpenedUrls() override
    {
        for (const QString& scheme : {u"http"_s, u"https"_s, u"file"_s, u"javascript"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QStringList urls;

public Q_SLOTS:
    // Qt calls this slot by the name passed to setUrlHandler, so the two must match.
    void open(const QUrl& url) { urls.append(url.toString()); }
};

class TQCAppMenuObjectTest : public MainWindowFixture {
protected:
    // Writes the parameter file into the data directory, then loads it, failing the test if
    // loading fails.
    void useParameters(const std::string& json)
    {
        std::ofstream(sonvale::sonvaleDataDir() / "params.json") << json;
        ASSERT_TRUE(TQKitRemoteParamsLoad());
    }
    void useOnlineHelp()
    {
        // Each help entry holds lines "n|title", with "-" as a separator, and the n of each line
        // selects the TQCAppHelpURL_n page: triggering tag 1 opens the guide page. Page 2 has a
        // javascript URL and must never open.
        useParameters(R"json({"TQCAppVersion": 430,
            "TQCAppHelp_helpmenu": "1|Sonvale Guide\n-\n2|Contact Support",
            "TQCAppHelp_general": "3|General Page Help",
            "TQCAppHelpURL_1": "https://help.example/guide",
            "TQCAppHelpURL_2": "javascript:alert(1)",
            "TQCAppHelpURL_3": "https://help.example/general"})json");
    }

    // The titles as shown, Alt letters aside.
    static QStringList titles(const QMenu* menu)
    {
        QStringList result;
        for (QAction* item : menu->actions())
            result.append(item->isSeparator() ? u"-"_s : QString(item->text()).remove(u'&'));
        return result;
    }
    QMenu* mainSubmenu(const QString& title) const
    {
        for (QAction* item : window_->mainMenu()->actions()) {
            if (item->menu() && QString(item->text()).remove(u'&') == title)
                return item->menu();
        }
        return nullptr;
    }
    static QByteArrayList actionsOf(const QMenu* menu)
    {
        // Hidden items and separators are skipped, and a submenu stands as "submenu", so the lists
        // show what a user can choose.
        QByteArrayList actions;
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator() && item->isVisible())
                actions.append(item->menu() ? QByteArray("submenu") : TQKitMenuItemAction(item));
        }
        return actions;
    }
    QMenu* helpSubmenuOf(QMenu* menu) const
    {
        // Null when the menu has no item tagged as the help submenu.
        QAction* item = TQKitMenuItemWithTag(menu, kTQMenuTagHelpSubmenu);
        return item ? item->menu() : nullptr;
    }

    OpenedUrls opened_;
};

TEST_F(TQCAppMenuObjectTest, WithoutOnlineHelpThePopUpHelpMenuCopiesTheMainOneOnce)
{
    load();
    QMenu* popup = window_->popupMenu();
    // Emitting aboutToShow twice must still leave a single help submenu item, as counted below.
    Q_EMIT popup->aboutToShow();
    Q_EMIT popup->aboutToShow();
    QMenu* help = helpSubmenuOf(popup);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(titles(help), (QStringList{u"Sonvale Help"_s, u"-"_s, u"About Sonvale"_s}));
    const QList<QAction*> items = popup->actions();
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](QAction* a) { return TQKitMenuItemTag(a) == kTQMenuTagHelpSubmenu; }),
              1);
}

TEST_F(TQCAppMenuObjectTest, OnlineHelpFillsEachKeywordOnceAndRefillsForAnother)
{
    useOnlineHelp();
    load();
    QMenu menu;
    // The submenu gets a leading separator before the entries, giving four titles for the
    // three-line entry.
    TQAppMenuAddHelpSubmenu(&menu, {}, u"helpmenu"_s);
    QMenu* help = helpSubmenuOf(&menu);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(titles(help), (QStringList{u"-"_s, u"Sonvale Guide"_s, u"-"_s, u"Contact Support"_s}));
    // Keywords match regardless of case, so "HELPMENU" leaves the same four items.
    TQAppMenuAddHelpSubmenu(&menu, {}, u"HELPMENU"_s);
    EXPECT_EQ(titles(help).size(), 4);
    // A different keyword refills the same submenu, while the outer menu keeps only one separator
    // and one Help item.
    TQAppMenuAddHelpSubmenu(&menu, {}, u"general"_s);
    EXPECT_EQ(titles(help), (QStringList{u"-"_s, u"General Page Help"_s}));
    EXPECT_EQ(titles(&menu), (QStringList{u"-"_s, u"Help"_s}));

    // Choosing an item opens its page; a page that is not a web page is never opened.
    help->actions().at(1)->trigger();
    EXPECT_EQ(opened_.urls, QStringList{u"https://help.example/general"_s});
    TQAppMenuAddHelpSubmenu(&menu, {}, u"helpmenu"_s);
    help->actions().at(3)->trigger();
    EXPECT_EQ(opened_.urls.size(), 1);
}

TEST_F(TQCAppMenuObjectTest, HelpButtonRunsASingleCommandAndPopsUpSeveral)
{
    useOnlineHelp();
    load();
    QPushButton* button = window_->helpButton();
    // A keyword with one command opens its page directly and creates no menu under the button.
    EXPECT_TRUE(TQAppInfoMenuShowAtView(button, u"general"_s, 0, 0));
    EXPECT_EQ(opened_.urls, QStringList{u"https://help.example/general"_s});
    EXPECT_EQ(button->findChild<QMenu*>(), nullptr);

    button->click(); // keyword "main" has no commands: the support page
    // The support page is counted only when its URL starts with "http", matching the rule that
    // only web pages open.
    EXPECT_EQ(opened_.urls.size(), 1 + (TQKitAppInfo::current().supportPageUrl.startsWith(u"http"_s) ? 1 : 0));

    // With several commands the button pops up a visible menu as its child.
    EXPECT_TRUE(TQAppInfoMenuShowAtView(button, u"helpmenu"_s, 0, 0));
    auto* menu = button->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(titles(menu), (QStringList{u"-"_s, u"Sonvale Guide"_s, u"-"_s, u"Contact Support"_s}));
    menu->close();
}

TEST_F(TQCAppMenuObjectTest, PerformedCommandsRecordTheUsageEventAndTagZeroDoesNothing)
{
    useOnlineHelp();
    QAction zero(u"Nothing"_s);
    QAction guide(u"Guide"_s);
    TQMenuItemPerformer::setupMenuItemWithTag(&zero, 0);
    TQMenuItemPerformer::setupMenuItemWithTag(&guide, 1);
    TQMenuItemPerformerSetEventName("ae_cnv_help_cmd");
    const PostedEvents posted;
    zero.trigger();
    guide.trigger();
    // Tag 0 opens nothing yet still posts the usage event, giving two events for two triggers.
    EXPECT_EQ(posted.names().size(), 2u);
    EXPECT_EQ(opened_.urls, QStringList{u"https://help.example/guide"_s});
    // With no event name, triggering posts nothing further.
    TQMenuItemPerformerSetEventName(nullptr);
    guide.trigger();
    EXPECT_EQ(posted.names().size(), 2u);
}

TEST_F(TQCAppMenuObjectTest, TheResetItemShowsOnlyForAnOpenPageThatCanReset)
{
    load();
    QAction* appMenu = TQKitMenuItemWithTag(window_->mainMenu(), kTQMenuTagAppMain);
    Q_EMIT appMenu->menu()->aboutToShow();
    // With no preferences page open, showing the app menu keeps the reset item hidden.
    EXPECT_FALSE(TQKitMenuItemWithTag(window_->mainMenu(), kTQMenuTagResetPreferences)->isVisible());
}

TEST_F(TQCAppMenuObjectTest, TheMenusStandWhereLinuxDesktopsPutThemEachItemWithItsAltLetter)
{
    load();
    EXPECT_EQ(titles(window_->mainMenu()), (QStringList{u"File"_s, u"Edit"_s, u"Window"_s, u"Help"_s}));
    const QByteArrayList file = actionsOf(mainSubmenu(u"File"_s));
    EXPECT_EQ(file.last(), "terminate:");
    EXPECT_TRUE(actionsOf(mainSubmenu(u"Edit"_s)).contains("showPreferences:"));
    // The app main menu is the Edit menu, so its preference commands sit there.
    EXPECT_EQ(TQKitMenuItemWithTag(window_->mainMenu(), kTQMenuTagAppMain)->menu(), mainSubmenu(u"Edit"_s));
    EXPECT_EQ(actionsOf(mainSubmenu(u"Help"_s)).last(), "orderFrontStandardAboutPanel:");
    // Without a product page there is no website to offer.
    EXPECT_FALSE(actionsOf(mainSubmenu(u"Help"_s)).contains("openAppInfoURL:"));

    // Walks menus recursively: every item needs an '&' followed by a character, and lowercased
    // letters must not repeat within one menu. The destination-folder submenu is not walked.
    const std::function<void(const QMenu*)> check = [&](const QMenu* menu) {
        QString letters;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator())
                continue;
            EXPECT_NE(TQKitMenuItemAction(item), "arrangeInFront:");
            const QString text = item->text();
            const qsizetype amp = text.indexOf(u'&');
            // Needs a character after the ampersand: "&File" gives 'f' at index 1.
            ASSERT_TRUE(amp >= 0 && amp + 1 < text.size()) << text.toStdString();
            const QChar letter = text.at(amp + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << text.toStdString() << " in " << menu->title().toStdString();
            letters += letter;
            if (item->menu() && TQKitMenuItemTag(item) != kTQMenuTagDestinationFolder)
                check(item->menu());
        }
    };
    check(window_->mainMenu());
    check(window_->popupMenu());
}

TEST_F(TQCAppMenuObjectTest, ResetPageSettingsShowsInTheEditMenuWhileSettingsShowsAPageThatResets)
{
    load();
    QMenu* edit = mainSubmenu(u"Edit"_s);
    QAction* reset = TQKitMenuItemWithTag(window_->mainMenu(), kTQMenuTagResetPreferences);
    Q_EMIT edit->aboutToShow();
    EXPECT_FALSE(reset->isVisible());

    // Opening the General page of Settings makes the Edit menu show the reset item, and closing
    // the dialog hides it again.
    TQPreferencesDialogShowPageWithLabel(u"General"_s, {});
    pumpEvents();
    // The main window is activated again, because opening Settings may have taken focus from it.
    window_->activateWindow(); // the menu bar is the main window's
    Q_EMIT edit->aboutToShow();
    EXPECT_TRUE(reset->isVisible());
    TQPreferencesDialogClose();
    Q_EMIT edit->aboutToShow();
    EXPECT_FALSE(reset->isVisible());
}

TEST_F(TQCAppMenuObjectTest, WithoutOnlineHelpF1OpensTheUserGuideAndAboutShowsTheVersion)
{
    // With this id the about window's label must read "Version 1.0.21"; the empty info set at the
    // end keeps later tests from seeing it.
    TQKitAppInfo::setCurrent({.versionId = u"com.telquor.Sonvale-FS-1.0.21"_s});
    load();
    for (QAction* item : mainSubmenu(u"Help"_s)->actions()) {
        // Without online help, the F1 item opens the user guide window rather than any URL.
        if (TQKitMenuItemAction(item) == "contactUs:") {
            EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F1));
            item->trigger();
        }
    }
    ASSERT_NE(TQCAppUserGuideWindow::current(), nullptr);
    EXPECT_TRUE(TQCAppUserGuideWindow::current()->isVisible());
    EXPECT_TRUE(opened_.urls.isEmpty());
    TQCAppUserGuideWindow::current()->close();

    window_->helpButton()->click();
    ASSERT_NE(TQCAppUserGuideWindow::current(), nullptr);
    TQCAppUserGuideWindow::current()->close();

    // About is the last item of Help, as the menu-layout test also checks.
    mainSubmenu(u"Help"_s)->actions().last()->trigger();
    ASSERT_NE(TQCAppAboutWindow::current(), nullptr);
    EXPECT_EQ(TQCAppAboutWindow::current()->versionLabel()->text(), u"Version 1.0.21"_s);
    TQCAppAboutWindow::current()->close();
    pumpEvents();
    TQKitAppInfo::setCurrent({});
}

TEST_F(TQCAppMenuObjectTest, HelpEntriesThatAreOnlySeparatorsMakeNoMenu)
{
    useParameters(R"json({"TQCAppVersion": 430, "TQCAppHelp_helpmenu": "-\n-", "TQCAppHelp_general": "-",
        "TQCAppHelp_main": "-"})json");
    load();
    QMenu menu;
    TQAppMenuAddHelpSubmenu(&menu, {}, u"general"_s);
    QMenu* help = helpSubmenuOf(&menu);
    ASSERT_NE(help, nullptr);
    // Entries made only of separators count as none, so the submenu falls back to a copy of the
    // main Help menu.
    EXPECT_EQ(titles(help), (QStringList{u"Sonvale Help"_s, u"-"_s, u"About Sonvale"_s})); // the main Help menu
    // Returns false because there were no entries to add.
    EXPECT_FALSE(TQAppMenuInstallHelpEntries(mainSubmenu(u"Help"_s)));

    // The "?" button without commands opens the guide, not an empty menu.
    window_->helpButton()->click();
    EXPECT_EQ(window_->helpButton()->findChild<QMenu*>(), nullptr);
    ASSERT_NE(TQCAppUserGuideWindow::current(), nullptr);
    TQCAppUserGuideWindow::current()->close();
    pumpEvents();
}

TEST_F(TQCAppMenuObjectTest, AProgressWindowsMenuGetsTheHelpSubmenuToo)
{
    engine::reset();
    load();
    // One conversion creates one progress window, whose context menu gains the help submenu when
    // it is about to show.
    controller_->startConversionWithFiles(sourcesOf({makeWav(u"one.wav"_s)}));
    ASSERT_TRUE(waitForBatches(1));
    QMenu* menu = controller_->progressWindowControllers().first()->ctxmenu();
    Q_EMIT menu->aboutToShow();
    QMenu* help = helpSubmenuOf(menu);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(titles(help), (QStringList{u"Sonvale Help"_s, u"-"_s, u"About Sonvale"_s}));
    help->actions().last()->trigger();
    ASSERT_NE(TQCAppAboutWindow::current(), nullptr);
    TQCAppAboutWindow::current()->close();
    pumpEvents();
}

TEST_F(TQCAppMenuObjectTest, ThePreferencesMenuGetsTheMainCommandsAndHelp)
{
    load();
    QMenu menu;
    // The header adds nothing; the footer adds the conversion, destination and quit commands.
    controller_->preferencesDialogCtxMenuBuildHeader(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
    controller_->preferencesDialogCtxMenuBuildFooter(&menu);
    EXPECT_EQ(titles(&menu), (QStringList{u"Convert Files..."_s, u"Enter URL..."_s, u"-"_s,
                                          u"Destination Folder"_s, u"Show Destination Folder"_s, u"-"_s,
                                          u"Quit Sonvale"_s}));
    QMenu* destination = TQKitMenuItemWithTag(&menu, kTQMenuTagDestinationFolder)->menu();
    // The destination submenu is filled only when about to show.
    Q_EMIT destination->aboutToShow();
    EXPECT_EQ(titles(destination).first(), u"As Source Folder"_s);
    // The keyword is not allowed by default, but opening the menu for a keyword still appends Help
    // as its last item.
    EXPECT_FALSE(controller_->preferencesDialogAppInfoKeywordAllowed());

    controller_->preferencesDialogCtxMenuWillOpenAppInfoKeyword(&menu, u"general"_s);
    EXPECT_EQ(titles(&menu).last(), u"Help"_s);
}

TEST_F(TQCAppMenuObjectTest, LyrebookIsFoundByItsDesktopEntriesInOrder)
{
    // No desktop entries exist yet in the temporary home.
    EXPECT_FALSE(TQLyrebookIsInstalled());
    const QString applications = homePath(u".local/share/applications"_s);
    QDir().mkpath(applications);
    for (const QString& id : {u"com.telquor.Lyrebook-Beta"_s, u"com.telquor.Lyrebook"_s}) {
        QFile entry(applications + u"/"_s + id + u".desktop"_s);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Lyrebook\nExec=lyrebook %F\n");
    }
    // The result is not in the order the files were written; an argument of 1 returns only the
    // first id, and 0 returns both.
    EXPECT_EQ(TQLyrebookFindInstalled(0), (QStringList{u"com.telquor.Lyrebook"_s, u"com.telquor.Lyrebook-Beta"_s}));
    EXPECT_EQ(TQLyrebookFindInstalled(1), QStringList{u"com.telquor.Lyrebook"_s});
    EXPECT_TRUE(TQLyrebookIsInstalled());

    EXPECT_EQ(TQAppInfoReadLyrebookLink(), ""); // no store address is configured
    // Both the link and the flag come from the loaded parameters.
    useParameters(R"({"TQCAppLyrebookLink": "https://example.com/lyrebook", "TQCAppNoYD": 1})");
    EXPECT_EQ(TQAppInfoReadLyrebookLink(), "https://example.com/lyrebook");
    EXPECT_TRUE(TQAppInfoReadNoYDFlag());
}

TEST_F(TQCAppMenuObjectTest, IntroductoryTipsComeOnlineOnlyOnceEachAfterTheirDelay)
{
    // Finds a visible top-level widget named introToolTip, or null.
    const auto tip = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"introToolTip"_s && widget->isVisible())
                return widget;
        }
        return static_cast<QWidget*>(nullptr);
    };
    load();
    settle();
    EXPECT_EQ(tip(), nullptr);
    // Without online help no tip appears and the offer counter stays at 0.
    EXPECT_EQ(TQKitSettingReadInt("TQKitIntroToolTips", "MainWindowPreferences.offered", 0), 0);

    useOnlineHelp();
    // The counter is preset to 20, so this load reaches the delay and the settings tip pops up.
    TQKitSettingWriteInt("TQKitIntroToolTips", "MainWindowPreferences.offered", 20);
    load();
    ASSERT_TRUE(pumpUntil([&] { return tip() != nullptr; }));
    EXPECT_NE(tip()->findChildren<QLabel*>().first()->text().indexOf(u"Settings"_s), -1);
    tip()->close();

    // Shown once: the next offer goes to the destination tip, which waits for its own 20 offers.
    controller_->showIntroductoryToolTips();
    settle();
    EXPECT_EQ(tip(), nullptr);
    // The preferences counter ends at 21 and the destination counter at 1.
    EXPECT_EQ(TQKitSettingReadInt("TQKitIntroToolTips", "MainWindowPreferences.offered", 0), 21);
    EXPECT_EQ(TQKitSettingReadInt("TQKitIntroToolTips", "MainWindowDestFolder.offered", 0), 1);
}

} // namespace

#include "TQCAppMenuObjectTest.moc"
