/*
 * Checks the preferences dialog controller through fake pages that report how the dialog uses
 * them. Each test builds a dialog from a list of pages and options, and make() replaces any
 * earlier dialog. The test then works the toolbar, keys, window moves and menus, and checks the
 * selection, the window geometry and the values stored under the temporary home. Commits decide
 * whether the dialog may switch pages or close. Stored identifiers, frames and positions carry
 * over from one dialog to the next. Reset questions go through the scripted responder.
 */
#include "app/help/TQCAppUserGuideWindow.h"
#include "app/preferences/TQPreferencesDialogController.h"
#include "app/preferences/TQPreferencesDialogDelegate.h"
#include "app/preferences/TQPreferencesViewController.h"
#include "platform/system/UserDefaults.h"
#include "platform/tqkit-ui/TQKitAlertRequest.h"
#include "platform/tqkit-ui/TQKitMenuItems.h"
#include "platform/tqkit/TQKitSettings.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

// A page of a given label and natural size that records what the dialog asks of it.
class FakePage final : public TQPreferencesViewController {
public:
    // The natural size becomes the view's minimum size, which is the size the dialog lays out for
    // the page unless stored geometry applies.
    explicit FakePage(QString label, QSize natural = {420, 260}) : label_(std::move(label)), natural_(natural) {}

    // The identifier is "Fake" plus the label, for example FakeEffects, and keys both toolbar
    // lookups and stored settings.
    QString identifier() const override { return u"Fake"_s + label_; }
    QIcon toolbarItemImage() const override { return image; }
    QString toolbarItemLabel() const override { return label_; }
    bool hasResizableWidth() const override { return resizableWidth; }
    bool hasResizableHeight() const override { return resizableHeight; }
    bool hasResetPreferences() const override { return canReset; }
    void resetPreferences() override { ++resets; }
    // Counts each commit, and its result lets a test refuse page switches and closes.
    bool commitEditing() override
    {
        ++commits;
        return acceptsCommit;
    }

    // Public switches that tests set after construction but before the dialog queries them.
    QIcon image;
    bool resizableWidth = false;
    bool resizableHeight = false;
    bool canReset = false;
    bool acceptsCommit = true;
    // Counters that tests read to see how often the dialog committed or reset this page.
    int commits = 0;
    int resets = 0;

protected:
    QWidget* loadView() override
    {
        auto* view = new QWidget;
        // Naming the view after its label lets tests find it with findChild.
        view->setObjectName(label_);
        view->setMinimumSize(natural_);
        return view;
    }

private:
    QString label_;
    QSize natural_;
};

class FooterDelegate final : public TQPreferencesDialogDelegate {
public:
    void preferencesDialogMenuCommandId(QWidget*, int) override {}
    void preferencesDialogCtxMenuBuildHeader(QMenu*) override {}
    // Adds one footer item, so menus can be checked for the delegate's part of the entries.
    void preferencesDialogCtxMenuBuildFooter(QMenu* menu) override { menu->addAction(u"Convert Files..."_s); }
    void preferencesDialogCtxMenuWillOpenAppInfoKeyword(QMenu*, const QString& keyword) override
    {
        keywords.append(keyword);
    }
    // Always permits app-info keywords; the other hooks do nothing.
    bool preferencesDialogAppInfoKeywordAllowed() override { return true; }

    QStringList keywords;
};

class TQPreferencesDialogControllerTest : public ::testing::Test {
protected:
    // Drops answers scripted by an earlier test, for example the reset questions.
    TQPreferencesDialogControllerTest() { scriptedResponder().reset(); }
    ~TQPreferencesDialogControllerTest() override
    {
        // The dialog is destroyed and its queued events pumped before home_, which holds the
        // stored defaults, goes.
        dialog_.reset();
        pumpEvents();
    }

    TQPreferencesDialogController& make(QList<TQPreferencesViewController*> pages, const QVariantMap& options = {})
    {
        // Creating a new dialog destroys the one made earlier in the same test; the empty string
        // is passed as the second argument.
        dialog_ = std::make_unique<TQPreferencesDialogController>(std::move(pages), QString(), options);
        return *dialog_;
    }
    // Builds four pages in a fixed order and can hand back the Effects page so a test can change
    // it before use.
    static QList<TQPreferencesViewController*> fourPages(FakePage** effects = nullptr)
    {
        auto* page = new FakePage(u"Effects"_s);
        if (effects)
            *effects = page;
        return {new FakePage(u"General"_s), new FakePage(u"Format"_s), page, new FakePage(u"Tags"_s)};
    }
    // Opens the defaults file at its standard path, which resolves under the temporary home.
    static UserDefaults defaults() { return UserDefaults(UserDefaults::standardPath()); }

    TempHome home_;
    std::unique_ptr<TQPreferencesDialogController> dialog_;
};

TEST_F(TQPreferencesDialogControllerTest, ToolbarLabelsArePaddedAndTheHelpButtonEndsTheToolbar)
{
    // Option 1 under the help-button key adds a help button at the end of the toolbar.
    auto& dialog = make(fourPages(), {{u"TQPreferencesDialogKey_HelpButton"_s, 1}});
    // With these four pages, every label is padded to nine characters: General gets two spaces and
    // Tags gets five.
    EXPECT_EQ(dialog.toolbarItem(u"FakeGeneral"_s)->text(), u"General  "_s);
    EXPECT_EQ(dialog.toolbarItem(u"FakeTags"_s)->text(), u"Tags     "_s);
    EXPECT_EQ(dialog.toolbarItemIdentifiersWithHelpButton(),
              (QStringList{u"FakeGeneral"_s, u"FakeFormat"_s, u"FakeEffects"_s, u"FakeTags"_s,
                           u"TQPreferencesFlexibleSpace"_s, u"TQPreferencesHelpButton"_s}));
    // The flexible space and the help button appear only in the list that includes the help
    // button.
    EXPECT_EQ(dialog.toolbarItemIdentifiers().size(), 4);
    ASSERT_NE(dialog.helpButton(), nullptr);
    EXPECT_EQ(dialog.helpButton()->text(), u"Help"_s);
    EXPECT_FALSE(dialog.helpButton()->isCheckable());

    // Beside Destinations, General is padded to twelve characters, the length of Destinations;
    // without the option there is no help button.
    auto& long_ = make({new FakePage(u"General"_s), new FakePage(u"Destinations"_s)});
    EXPECT_EQ(long_.toolbarItem(u"FakeGeneral"_s)->text(), u"General     "_s);
    EXPECT_EQ(long_.helpButton(), nullptr);
}

TEST_F(TQPreferencesDialogControllerTest, WithoutAHelpPageTheHelpButtonOpensTheUserGuide)
{
    auto& dialog = make(fourPages(), {{u"TQPreferencesDialogKey_HelpButton"_s, 1}});
    // No page here serves as help, so the click falls back to opening the user guide window.
    dialog.helpButton()->click();
    ASSERT_NE(TQCAppUserGuideWindow::current(), nullptr);
    EXPECT_TRUE(TQCAppUserGuideWindow::current()->isVisible());
    TQCAppUserGuideWindow::current()->close();
    pumpEvents();
}

// A style's icon may come smaller than the toolbar's size; its button's label still sits on the
// line of the others, which comes with an image of the full size, the icon unscaled in its middle.
TEST_F(TQPreferencesDialogControllerTest, ToolbarImagesOfEverySizeTakeTheFullSquare)
{
    const struct {
        int side;
        QColor colour;
    } images[] = {{16, Qt::red}, {32, Qt::blue}};
    QList<TQPreferencesViewController*> pages;
    for (const auto& image : images) {
        // Each page gets a solid square of one colour, so the centre and corner pixels show where
        // the icon was placed.
        QPixmap pixmap(image.side, image.side);
        pixmap.fill(image.colour);
        auto* page = new FakePage(QString::number(image.side));
        page->image = QIcon(pixmap);
        pages.append(page);
    }
    auto& dialog = make(pages);
    for (const auto& image : images) {
        SCOPED_TRACE(image.side);
        const QIcon icon = dialog.toolbarItem(u"Fake"_s + QString::number(image.side))->icon();
        // A 32 by 32 image comes back for both sizes; the 16-pixel icon has a transparent corner
        // at (1, 1), while the 32-pixel one is opaque to the edge.
        EXPECT_EQ(icon.actualSize(QSize(32, 32)), QSize(32, 32));
        const QImage drawn = icon.pixmap(QSize(32, 32), 1.0).toImage();
        EXPECT_EQ(drawn.pixelColor(16, 16), image.colour);
        EXPECT_EQ(drawn.pixelColor(1, 1).alpha(), image.side == 32 ? 255 : 0);
    }
}

TEST_F(TQPreferencesDialogControllerTest, ARefusedCommitKeepsThePageAndTheShownPageIsNotCommittedAgain)
{
    FakePage* general = new FakePage(u"General"_s);
    FakePage* effects = new FakePage(u"Effects"_s);
    auto& dialog = make({general, effects});
    ASSERT_EQ(dialog.selectedViewController(), general);

    // Selecting the page already shown performs no commit, so the count stays 0.
    dialog.setSelectedViewController(general);
    EXPECT_EQ(general->commits, 0);

    general->acceptsCommit = false;
    // General refuses the commit, so the switch is cancelled: its toolbar item stays checked and
    // its view stays visible.
    dialog.toolbarItem(u"FakeEffects"_s)->trigger();
    EXPECT_EQ(dialog.selectedViewController(), general);
    EXPECT_TRUE(dialog.toolbarItem(u"FakeGeneral"_s)->isChecked());
    EXPECT_FALSE(dialog.toolbarItem(u"FakeEffects"_s)->isChecked());
    EXPECT_EQ(dialog.window()->findChild<QWidget*>(u"General"_s)->isVisibleTo(dialog.window()), true);

    general->acceptsCommit = true;
    dialog.toolbarItem(u"FakeEffects"_s)->trigger();
    EXPECT_EQ(dialog.selectedViewController(), effects);
    // After a successful switch, the window title adds the page label after an em dash.
    EXPECT_EQ(dialog.window()->windowTitle(), u"Sonvale Settings \u2014 Effects"_s);
}

TEST_F(TQPreferencesDialogControllerTest, TheLastPageItsPositionAndItsSizeComeBack)
{
    FakePage* effects = nullptr;
    {
        auto& dialog = make(fourPages(&effects));
        // Only the width is resizable, so only the width should come back from storage.
        effects->resizableWidth = true;
        dialog.showWindow();
        dialog.setSelectedViewController(effects);
        dialog.window()->move(140, 90);
        dialog.window()->resize(dialog.window()->width() + 100, dialog.window()->height() + 50);
        // 520 is the natural 420 plus the 100 added above; the test waits until the layout applies
        // it.
        ASSERT_TRUE(pumpUntil([&] { return effects->view()->width() >= 520; }));
        pumpEvents();
        // Closing stores the selected page, the position and the frame that the next dialog reads.
        dialog.closeWindow();
    }
    // Destroys the first dialog and builds a second one that reads what the first one stored.
    auto& dialog = make(fourPages(&effects));
    effects->resizableWidth = true;
    // Selected again at creation: a fresh dialog sizes the page before it knows the page is resizable.
    dialog.setSelectedViewController(dialog.firstViewController());
    dialog.setSelectedViewController(effects);
    dialog.showWindow();
    pumpEvents();
    EXPECT_EQ(defaults().objectForKey("TQPreferences Selected Identifier View"), nlohmann::json("FakeEffects"));
    EXPECT_EQ(dialog.window()->frameGeometry().topLeft(), QPoint(140, 90));
    // The width is resizable and comes back; the height isn't, so the natural height wins.
    EXPECT_EQ(effects->view()->width(), 520);
    EXPECT_EQ(effects->view()->height(), 260);
    // Equal minimum and maximum heights fix the window height, because the page's height does not
    // resize.
    EXPECT_EQ(dialog.window()->maximumHeight(), dialog.window()->minimumHeight());
}

// Every store syncs the settings file, so a drag must not store each step of the way.
TEST_F(TQPreferencesDialogControllerTest, AMovingWindowIsStoredWhenItComesToRestOrCloses)
{
    auto& dialog = make(fourPages());
    dialog.showWindow();
    pumpEvents();
    // Reads the stored position as raw JSON, which is a string of the form "{x, y}".
    const auto storedTopLeft = [] { return defaults().objectForKey("TQPreferences Frame Top Left"); };
    // What is stored is the corner of the window's inside, below its frame.
    const auto insideTopLeft = [&] {
        const QPoint at = dialog.window()->geometry().topLeft();
        return nlohmann::json(QString(u"{%1, %2}"_s).arg(at.x()).arg(at.y()).toStdString());
    };
    // Four quick moves, each followed only by a pump, must not store the position while the window
    // is moving.
    for (int x = 100; x <= 160; x += 20) {
        dialog.window()->move(x, 90);
        pumpEvents();
        EXPECT_NE(storedTopLeft(), insideTopLeft());
    }
    // Once the window stops moving, the position is stored after a delay, so the test waits for
    // it.
    EXPECT_TRUE(pumpUntil([&] { return storedTopLeft() == insideTopLeft(); }));

    dialog.window()->move(200, 120);
    pumpEvents();
    const nlohmann::json closedAt = insideTopLeft();
    // Closing stores the last position at once, without waiting for the delay.
    dialog.closeWindow();
    EXPECT_EQ(storedTopLeft(), closedAt);

    // Opened again in the same run, after a window manager put the hidden window elsewhere.
    dialog.window()->move(10, 10);
    dialog.showWindow();
    pumpEvents();
    EXPECT_EQ(insideTopLeft(), closedAt);
}

TEST_F(TQPreferencesDialogControllerTest, TheRememberedPageOpensFirstAndAFrameSmallerThanThePageIsIgnored)
{
    UserDefaults stored = defaults();
    ASSERT_TRUE(stored.setObjectForKey("FakeTags", "TQPreferences Selected Identifier View").isOk());
    // The stored frame of 100 by 80 is smaller than the page's natural 420 by 260, so the page
    // keeps its natural size.
    ASSERT_TRUE(stored.setObjectForKey("{{0, 0}, {100, 80}}", "TQPreferences FakeTags Frame").isOk());
    FakePage* tags = new FakePage(u"Tags"_s);
    tags->resizableWidth = tags->resizableHeight = true;
    auto& dialog = make({new FakePage(u"General"_s), tags});
    // The stored identifier makes Tags the selected page from construction onward, before the
    // window is shown.
    EXPECT_EQ(dialog.selectedViewController(), tags);
    dialog.showWindow();
    ASSERT_TRUE(pumpUntil([&] { return tags->view()->isVisible(); }));
    pumpEvents();
    EXPECT_EQ(tags->view()->size(), QSize(420, 260));
    // The page resizes in width, so the window's width is left unbounded.
    EXPECT_EQ(dialog.window()->maximumWidth(), QWIDGETSIZE_MAX);
}

TEST_F(TQPreferencesDialogControllerTest, AStoredPositionOffEveryScreenIsBroughtBackOnOne)
{
    // Stores a top-left corner far outside any screen.
    ASSERT_TRUE(defaults().setObjectForKey("{-20000, 15000}", "TQPreferences Frame Top Left").isOk());
    auto& dialog = make(fourPages());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Reading the position back at construction must put the window inside the primary screen's
    // available area.
    EXPECT_TRUE(area.contains(dialog.window()->pos())) << dialog.window()->pos().x() << "," << dialog.window()->pos().y();
}

TEST_F(TQPreferencesDialogControllerTest, EscapeActsLikeTheCloseButton)
{
    FakePage* general = new FakePage(u"General"_s);
    auto& dialog = make({general});
    dialog.showWindow();
    // The status is set to 1 before each step, so each check sees only what that step wrote.
    TQKitSettingWriteText("TQPreferences", "LastVisibilityStatus", "1");

    general->acceptsCommit = false;
    // Escape first asks the page to commit, and a refusal leaves the window open with the status
    // still set.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.window(), &escape);
    EXPECT_TRUE(dialog.window()->isVisible());
    EXPECT_TRUE(TQPreferencesDialogController::lastVisibilityStatus()) << "still open, so to open again";

    general->acceptsCommit = true;
    TQKitSettingWriteText("TQPreferences", "LastVisibilityStatus", "1");
    QApplication::sendEvent(dialog.window(), &escape);
    EXPECT_FALSE(dialog.window()->isVisible());
    EXPECT_FALSE(TQPreferencesDialogController::lastVisibilityStatus());

    // The close button does the same; closing by the program leaves the dialog to reopen.
    dialog.showWindow();
    TQKitSettingWriteText("TQPreferences", "LastVisibilityStatus", "1");
    // Closing the window the way the close button does writes 0.
    dialog.window()->close();
    EXPECT_FALSE(dialog.window()->isVisible());
    EXPECT_EQ(TQKitSettingReadText("TQPreferences", "LastVisibilityStatus"), "0");
    dialog.showWindow();
    TQKitSettingWriteText("TQPreferences", "LastVisibilityStatus", "1");
    // A program-driven closeWindow reports success and leaves the status at 1, so the dialog opens
    // again next time.
    EXPECT_TRUE(dialog.closeWindow());
    EXPECT_TRUE(TQPreferencesDialogController::lastVisibilityStatus());
}

TEST_F(TQPreferencesDialogControllerTest, CtrlWClosesTheWindowOnceThePageHasSaved)
{
    FakePage* general = new FakePage(u"General"_s);
    auto& dialog = make({general});
    dialog.showWindow();
    // The key clicks are sent only after the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));

    // Ctrl+W closes only if the shown page accepts its commit.
    general->acceptsCommit = false;
    QTest::keyClick(dialog.window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(dialog.window()->isVisible());

    general->acceptsCommit = true;
    QTest::keyClick(dialog.window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(dialog.window()->isVisible());
}

TEST_F(TQPreferencesDialogControllerTest, TabsStepAroundThePagesAndSkipSpaces)
{
    FakePage* general = new FakePage(u"General"_s);
    FakePage* tags = new FakePage(u"Tags"_s);
    // The null entry stands for a space in the page list; stepping with Ctrl+Tab skips it and
    // wraps around at either end.
    auto& dialog = make({general, nullptr, tags});
    dialog.showWindow();
    dialog.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
    QTest::keyClick(dialog.window(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dialog.selectedViewController(), tags);
    QTest::keyClick(dialog.window(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dialog.selectedViewController(), general);
    // Shift turns Tab into Backtab on the way in; either form goes back.
    QTest::keyClick(dialog.window(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialog.selectedViewController(), tags);
    QTest::keyClick(dialog.window(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialog.selectedViewController(), general);
}

TEST_F(TQPreferencesDialogControllerTest, TabReachesThePageButtonsAndSpaceChoosesOne)
{
    auto& dialog = make(fourPages());
    dialog.showWindow();
    dialog.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
    QStringList reached;
    // Tab is pressed up to twelve times to collect the four page buttons in focus order, and the
    // loop stops once Tags, the last one, has focus.
    for (int i = 0; i < 12 && reached.size() < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.window(), Qt::Key_Tab);
        // Labels are trimmed because the toolbar pads them with spaces.
        if (auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
            button && button->defaultAction() && !reached.contains(button->defaultAction()->text().trimmed()))
            reached.append(button->defaultAction()->text().trimmed());
    }
    EXPECT_EQ(reached, (QStringList{u"General"_s, u"Format"_s, u"Effects"_s, u"Tags"_s}));
    auto* tags = qobject_cast<QToolButton*>(QApplication::focusWidget());
    ASSERT_NE(tags, nullptr);
    // Space on the focused button selects its page.
    QTest::keyClick(tags, Qt::Key_Space);
    EXPECT_EQ(dialog.selectedViewController()->toolbarItemLabel(), u"Tags"_s);
}

TEST_F(TQPreferencesDialogControllerTest, ThePageMenuOffersResetUnderThePagesName)
{
    FakePage* effects = nullptr;
    auto& dialog = make(fourPages(&effects));
    FooterDelegate delegate;
    effects->canReset = true;
    dialog.setSelectedViewController(effects);
    // Without a delegate there is no context menu, although the reset titles can still be built
    // from the page label.
    EXPECT_EQ(dialog.ctxMenuForController(effects), nullptr); // no delegate, no menu
    EXPECT_EQ(dialog.resetPreferencesTitle(), u"Reset Effects..."_s);
    EXPECT_EQ(dialog.resetPreferencesTitleMsgBox(), u"Reset Effects"_s);

    dialog.setDelegate(&delegate);
    QMenu* menu = dialog.ctxMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    // The menu holds three items: reset first, then a separator, then the delegate's footer item.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(TQKitMenuItemTag(items[0]), 32100);
    EXPECT_EQ(items[0]->text(), u"Reset Effects..."_s);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), u"Convert Files..."_s);

    // Declining the question resets nothing; confirming resets the page shown then.
    scriptedResponder().answerTitle(u"Reset Effects"_s, {kTQKitQuestionDeclined, false});
    // The reset item asks a question titled after the page, and the scripted decline leaves the
    // page unreset.
    items[0]->trigger();
    pumpUntil([] { return scriptedResponder().requests().size() == 1; });
    pumpEvents();
    EXPECT_EQ(effects->resets, 0);
    EXPECT_EQ(scriptedResponder().requests().first().message, u"Would you like to reset Effects to defaults?"_s);
    scriptedResponder().answerTitle(u"Reset Effects"_s, {kTQKitQuestionConfirmed, false});
    // With a confirmation scripted, the reset reaches the selected page once the answer arrives.
    dialog.resetPreferences();
    ASSERT_TRUE(pumpUntil([&] { return effects->resets == 1; }));

    // A page without reset gets only the delegate's items.
    dialog.setSelectedViewController(dialog.firstViewController());
    // The first page offers no reset, so only the delegate's single footer item remains in the
    // menu.
    ASSERT_EQ(dialog.ctxMenu()->actions().size(), 1);
    EXPECT_FALSE(dialog.respondsToResetPreferences());
    EXPECT_TRUE(dialog.resetPreferencesTitle().isEmpty());
}

} // namespace
} // namespace sonvale::test
