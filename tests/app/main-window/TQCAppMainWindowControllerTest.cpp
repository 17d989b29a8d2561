#include "app/controls/TQControlPathPicker.h"
#include "app/main-window/TQCAppMainWindowEnterURLController.h"
#include "app/main-window/TQCAppMainWindowCollapse.h"
#include "app/main-window/TQCAppMainWindowPanelDstDir.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "platform/tqkit-ui/TQKitDialogResponder.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit-ui/TQKitMenuItems.h"
#include "platform/tqkit-ui/TQKitMnemonics.h"
#include "platform/tqkit-ui/TQKitOpenPanel.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/system/XdgPaths.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/Sources.h"
#include "tests/app/support/TQKitEngineStandIn.h"

#include <fstream>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace sonvale::test;

namespace {

class TQCAppMainWindowControllerTest : public MainWindowFixture {
protected:
    // The content size is the central widget's size, so the window frame and menu bar are left
    // out.
    QSize contentSize() const { return window_->centralWidget()->size(); }
    // The window counts as fixed-size when its minimum and maximum sizes are equal.
    bool isFixedSize() const { return window_->minimumSize() == window_->maximumSize(); }

    // Returns the first item whose action selector matches, or null if none does. A tag of 0 means
    // any tag, so an item tagged 0 cannot be asked for on its own.
    QAction* menuItem(const QByteArray& action, int tag = 0) const
    {
        for (QAction* item : window_->menuItems()) {
            if (TQKitMenuItemAction(item) == action && (tag == 0 || TQKitMenuItemTag(item) == tag))
                return item;
        }
        return nullptr;
    }

    // Returns the first visible top-level widget named popoverMessage, or null if there is none.
    QWidget* popover() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"popoverMessage"_s && widget->isVisible())
                return widget;
        }
        return nullptr;
    }
};

TEST_F(TQCAppMainWindowControllerTest, CollapseAndExpandGiveFixedSizesAndAreRemembered)
{
    load();
    // The expanded content is 655x148; collapsed, it is 250x39.
    EXPECT_EQ(contentSize(), QSize(655, 148));
    EXPECT_TRUE(isFixedSize());
    EXPECT_FALSE(controller_->isCollapsed());
    const QRect settingsFrame = window_->preferencesButton()->geometry();
    EXPECT_FALSE(saveScreenshot(window_.get(), u"main-window-expanded"_s).empty());

    window_->zoomButton()->click();
    // The wait is for the preferences button to be visible, because the collapsed window is shown
    // again before its controls can be checked.
    ASSERT_TRUE(pumpUntil([&] { return window_->preferencesButton()->isVisible(); }));
    EXPECT_EQ(contentSize(), QSize(250, 39));
    EXPECT_TRUE(isFixedSize());
    EXPECT_TRUE(controller_->isCollapsed());
    EXPECT_FALSE(window_->menuBar()->isVisible());
    for (QWidget* hidden : {static_cast<QWidget*>(window_->helpButton()), static_cast<QWidget*>(window_->titleDropFiles()),
                            static_cast<QWidget*>(window_->destinationFolder())})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    const QRect collapsedSettings = window_->preferencesButton()->geometry();
    // The button is centred in 250 pixels. A button 24 pixels wide starts at (250 - 24) / 2 = 113
    // and spans 113 to 136, and QRect::center() rounds (113 + 136) / 2 down to 124. So an even
    // width expects 125 - 1, while an odd width expects 125 itself.
    EXPECT_EQ(collapsedSettings.center().x(), 250 / 2 - (collapsedSettings.width() % 2 == 0 ? 1 : 0));
    // The collapsed state is stored as the text "1", and as "0" once expanded.
    EXPECT_EQ(TQKitSettingReadText("TQCSetting", "MainWindowIsCollapsed", ""), "1");
    EXPECT_FALSE(saveScreenshot(window_.get(), u"main-window-collapsed"_s).empty());

    // A new run starts collapsed.
    load();
    EXPECT_TRUE(controller_->isCollapsed());
    controller_->expandCollapseWindow();
    EXPECT_EQ(contentSize(), QSize(655, 148));
    // On expanding, the preferences button returns to exactly its earlier geometry.
    EXPECT_EQ(window_->preferencesButton()->geometry(), settingsFrame);
    EXPECT_TRUE(window_->helpButton()->isVisible());
    EXPECT_EQ(TQKitSettingReadText("TQCSetting", "MainWindowIsCollapsed", ""), "0");
}

// At a larger system font the window grows instead of cutting its heading and buttons.
TEST_F(TQCAppMainWindowControllerTest, TheWindowSizesToItsFonts)
{
    load();
    QFont large = window_->font();
    // The font is made 1.6 times its point size.
    large.setPointSizeF(large.pointSizeF() * 1.6);
    window_->setFont(large);
    pumpEvents();
    EXPECT_GT(contentSize().width(), 655);
    EXPECT_TRUE(isFixedSize());
    const QLabel* heading = window_->titleDropFiles();
    // The heading is at least its hint's width, so its text is not cut. Preferences, heading and
    // help must also stay in that order from left to right without overlapping.
    EXPECT_GE(heading->width(), heading->sizeHint().width()) << "the heading whole";
    EXPECT_LT(window_->preferencesButton()->geometry().right(), heading->geometry().left());
    EXPECT_LT(heading->geometry().right(), window_->helpButton()->geometry().left());
    for (const QPushButton* button : {window_->browseFilesButton(), window_->browseButton(), window_->enterURLButton()}) {
        if (!button->isVisibleTo(window_.get()))
            continue; // the import button without a music library
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
        EXPECT_LE(button->geometry().right(), contentSize().width()) << button->objectName().toStdString();
    }
    EXPECT_FALSE(saveScreenshot(window_.get(), u"main-window-large-font"_s).empty());

    // The collapsed layout must still fit the enlarged preferences button, left of the toggle.
    controller_->expandCollapseWindow();
    EXPECT_GE(window_->preferencesButton()->width(), window_->preferencesButton()->sizeHint().width());
    EXPECT_LE(window_->preferencesButton()->geometry().right(), window_->zoomButton()->geometry().left());
}

TEST_F(TQCAppMainWindowControllerTest, ShortcutsWorkInTheCollapsedWindowAndMenusHaveAltLetters)
{
    load();
    controller_->expandCollapseWindow();
    ASSERT_TRUE(controller_->isCollapsed());
    ASSERT_TRUE(pumpUntil([&] { return window_->isVisible(); })); // shown again in front
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(pumpUntil([&] { return window_->isActiveWindow(); }));
    // Ctrl+M toggles the window even while the collapsed window hides its menu bar.
    QTest::keyClick(window_.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(controller_->isCollapsed()) << "Ctrl+M without the menu bar";
    // Every top-level menu title carries an ampersand mnemonic.
    for (const QAction* menu : window_->menuBar()->actions())
        EXPECT_TRUE(menu->text().contains(u'&')) << menu->text().toStdString();
}

// Unreadable settings are set aside and the defaults used; the window says so once, and where the
// old file went.
TEST_F(TQCAppMainWindowControllerTest, SettingsSetAsideAreToldOnceInTheWindow)
{
    // A truncated JSON settings file is written before load, so the settings cannot be read at
    // start.
    const std::filesystem::path settings = sonvale::sonvaleConfigDir() / "settings.json";
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << "{\"text\": {\"TQCSetting\": ";
    load();
    const auto told = [] {
        QList<TQKitAlertRequest> found;
        for (const TQKitAlertRequest& request : scriptedResponder().requests())
            if (request.title == u"Settings Were Reset"_s)
                found.append(request);
        return found;
    };
    ASSERT_EQ(told().size(), 1);
    EXPECT_EQ(told().first().parent.data(), static_cast<QWidget*>(window_.get()));
    // The set-aside copy has the suffix -1 in the same folder. The message quotes its full path,
    // and the file must exist.
    const QString copy = QString::fromStdString((settings.parent_path() / "settings.json.damaged-1").string());
    EXPECT_TRUE(told().first().message.contains(u"\"%1\""_s.arg(copy))) << told().first().message.toStdString();
    EXPECT_TRUE(std::filesystem::exists(copy.toStdString()));

    // The controller is destroyed before its window, and then the window is loaded again as a new
    // run. The responder's requests are kept, so a second alert would raise the count.
    controller_.reset();
    window_.reset();
    load();
    EXPECT_EQ(told().size(), 1) << "told once";
}

TEST_F(TQCAppMainWindowControllerTest, ButtonsHaveAltLettersThatClashWithNothing)
{
    load();
    // taken collects the menu letters. Each button's letter must differ from those and from every
    // earlier button's letter.
    QString taken;
    for (const QAction* menu : window_->menuBar()->actions())
        taken += TQKitMnemonicLetter(menu->text());
    for (const QPushButton* button : {window_->preferencesButton(), window_->browseFilesButton(), window_->browseButton(),
                                      window_->enterURLButton(), window_->selectDestinationFolderButton()}) {
        const QChar letter = TQKitMnemonicLetter(button->text());
        ASSERT_FALSE(letter.isNull()) << button->text().toStdString();
        EXPECT_FALSE(taken.contains(letter)) << button->text().toStdString();
        taken += letter;
    }
}

TEST_F(TQCAppMainWindowControllerTest, FlatButtonsShowFocusAndTheGlyphsShowInTheDarkPalette)
{
    load();
    window_->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return window_->isActiveWindow(); }));
    window_->helpButton()->setFocus();
    pumpEvents();
    // The help button is drawn raised while it has focus and flat once focus moves on. The toggle
    // does not auto-raise.
    EXPECT_FALSE(window_->helpButton()->isFlat());
    window_->zoomButton()->setFocus();
    pumpEvents();
    EXPECT_TRUE(window_->helpButton()->isFlat());
    EXPECT_FALSE(window_->zoomButton()->autoRaise());

    // The toggle's chevron and the import button's disc show light parts on the dark window.
    QApplication::setPalette(darkPalette());
    pumpEvents();
    const struct {
        const char* name;
        QIcon icon;
    } glyphs[] = {{"toggle", window_->zoomButton()->icon()}, {"import", window_->browseButton()->icon()}};
    QApplication::setPalette(QPalette());
    for (const auto& glyph : glyphs) {
        const QImage image = glyph.icon.pixmap(16).toImage();
        // Only fully opaque pixels are measured, so antialiased edges do not count. If no pixel is
        // opaque, lightest stays -1 and fails the check.
        int lightest = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255)
                    lightest = std::max(lightest, image.pixelColor(x, y).lightness());
        EXPECT_GT(lightest, 160) << glyph.name;
    }
}

TEST_F(TQCAppMainWindowControllerTest, TabGoesThroughTheControlsAsTheWindowReads)
{
    load();
    // The expected order, as the window reads. removeIf then drops controls that cannot take Tab
    // focus, such as a hidden or disabled button.
    QList<QWidget*> expected{window_->preferencesButton(), window_->helpButton(), window_->zoomButton(),
                             window_->browseFilesButton(), window_->browseButton(), window_->enterURLButton(),
                             window_->destinationFolder(), window_->selectDestinationFolderButton(),
                             window_->destinationFolderButton()};
    const auto reachable = [this](const QWidget* widget) {
        return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window_.get()) && widget->isEnabled();
    };
    expected.removeIf([&](const QWidget* widget) { return !reachable(widget); });
    QList<QWidget*> walked{expected.first()};
    QWidget* at = expected.first();
    // The walk follows the focus chain from the first control and keeps only reachable widgets of
    // this window. The 500-step cap ends a chain that never reaches them all, and the walked order
    // must equal the expected one.
    for (int step = 0; step < 500 && walked.size() < expected.size(); ++step) {
        at = at->nextInFocusChain();
        if (reachable(at) && at->window() == window_.get())
            walked.append(at);
    }
    EXPECT_EQ(walked, expected);
}

TEST_F(TQCAppMainWindowControllerTest, CollapseIsRefusedWhileASheetIsOpen)
{
    load();
    auto* sheet = new QDialog;
    ASSERT_TRUE(TQKitWindowSheet::of(window_.get())->attach(sheet));
    sheet->open();
    // With a sheet attached and open, the collapse is refused and the expanded size stays.
    controller_->expandCollapseWindow();
    EXPECT_EQ(contentSize(), QSize(655, 148));
    sheet->done(0);
    delete sheet;
}

TEST_F(TQCAppMainWindowControllerTest, EachStateHasItsOwnStayInFrontChoice)
{
    load();
    EXPECT_FALSE(controller_->isStayInFront()); // full: not in front by default
    controller_->expandCollapseWindow();
    EXPECT_TRUE(controller_->isStayInFront()); // collapsed: in front by default
    menuItem("stayInFront:")->trigger();
    EXPECT_FALSE(controller_->isStayInFront());
    // The choice made while collapsed is stored under the collapsed state's own key, as "0".
    EXPECT_EQ(TQKitSettingReadText("TQCSetting", "MainWindowStayInFrontCollapsed", ""), "0");
    controller_->expandCollapseWindow();
    controller_->expandCollapseWindow();
    EXPECT_FALSE(controller_->isStayInFront()); // the stored "0" keeps the collapsed window normal
}

TEST_F(TQCAppMainWindowControllerTest, CollapsedSettingsButtonOpensThePopUpMenu)
{
    load();
    controller_->expandCollapseWindow();
    ASSERT_TRUE(pumpUntil([&] { return window_->preferencesButton()->isVisible(); }));
    // In the collapsed window, the preferences button opens the pop-up menu instead of a settings
    // window.
    window_->preferencesButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return window_->popupMenu()->isVisible(); }));
    window_->popupMenu()->hide();
}

// "Check for Updates..." is offered only with the online features and while a newer version is
// announced; the command then checks with a progress box, or says the computer is offline.
TEST_F(TQCAppMainWindowControllerTest, CheckForUpdatesIsShownOnlyWhenANewerVersionIsAnnounced)
{
    load();
    QAction* item = menuItem("checkForUpdates:");
    ASSERT_NE(item, nullptr);
    // Only the last row, where TQCAppVersion reads 430 and TQKitUpdateAvailable is 1, shows the
    // item. Both an update flag with 429 and a bare 430 hide it.
    const std::pair<const char*, bool> cases[] = {
        {"{}", false},
        {R"({"TQCAppVersion": 430})", false},
        {R"({"TQCAppVersion": 429, "TQKitUpdateAvailable": 1})", false},
        {R"({"TQCAppVersion": 430, "TQKitUpdateAvailable": 1})", true},
    };
    for (const auto& [json, visible] : cases) {
        // The params file is rewritten and loaded for each case. validateMenuItem then sets the
        // item's visibility from it.
        std::ofstream(sonvale::sonvaleDataDir() / "params.json") << json;
        ASSERT_TRUE(TQKitRemoteParamsLoad());
        controller_->validateMenuItem(item);
        EXPECT_EQ(item->isVisible(), visible) << json;
    }
}

TEST_F(TQCAppMainWindowControllerTest, PasteOfAPathStartsABatchAndAnEmptyPasteDoesNot)
{
    load();
    // Text that names no source disables the paste item, and calling paste directly still starts
    // nothing.
    QApplication::clipboard()->setText(u"no sources here"_s);
    EXPECT_FALSE(controller_->validateMenuItem(menuItem("paste:")));
    controller_->paste(nullptr);
    settle();
    EXPECT_TRUE(controller_->progressWindowControllers().isEmpty());

    const QString wav = makeWav(u"pasted.wav"_s);
    // A plain path as clipboard text counts as a source.
    QApplication::clipboard()->setText(wav);
    EXPECT_TRUE(controller_->validateMenuItem(menuItem("paste:")));
    menuItem("paste:")->trigger();
    ASSERT_TRUE(waitForBatches(1));
    EXPECT_EQ(TQKitSourceTexts(controller_->progressWindowControllers().first()->srcPaths()), QStringList{wav});
}

// Ctrl+V follows the clipboard of the moment the keys are pressed, whatever it held when the Edit
// menu last opened.
TEST_F(TQCAppMainWindowControllerTest, PasteShortcutFollowsTheClipboardNotTheMenusLastOpening)
{
    load();
    QAction* paste = menuItem("paste:");
    auto* edit = qobject_cast<QMenu*>(paste->parent());
    ASSERT_NE(edit, nullptr);
    // Opens and hides the Edit menu and then makes the window active again. Its ASSERTs return
    // only from the lambda, so a failure here does not stop the test.
    auto openAndCloseEditMenu = [&] {
        edit->popup(window_->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(pumpUntil([&] { return edit->isVisible(); }));
        edit->hide();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(pumpUntil([&] { return !edit->isVisible() && window_->isActiveWindow(); }));
    };
    const QString wav = makeWav(u"pasted.wav"_s);

    QApplication::clipboard()->setText(wav);
    openAndCloseEditMenu();
    // The menu opened while a path was on the clipboard. Then the clipboard changes, and Ctrl+V
    // checks it again: the item becomes disabled and nothing starts.
    EXPECT_TRUE(paste->isEnabled());
    QApplication::clipboard()->setText(u"no sources here"_s);
    QTest::keyClick(window_.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(paste->isEnabled());
    settle();
    EXPECT_TRUE(controller_->progressWindowControllers().isEmpty());

    // The reverse case: the menu opens on bad text, and the path is copied only afterwards.
    openAndCloseEditMenu();
    EXPECT_FALSE(paste->isEnabled());
    QApplication::clipboard()->setText(wav);
    QTest::keyClick(window_.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitForBatches(1)) << "files copied after the Edit menu was shown";
    EXPECT_EQ(TQKitSourceTexts(controller_->progressWindowControllers().first()->srcPaths()), QStringList{wav});
}

TEST_F(TQCAppMainWindowControllerTest, EnterURLStartsTheTypedPathAndRefusesAnEmptyField)
{
    load();
    QApplication::clipboard()->clear();
    const QString folder = homePath(u"Album"_s);
    QDir().mkpath(folder);
    int tries = 0;
    bool hintShownAtTheSecondTry = false;
    // The rule runs on every Continue. The first time it leaves the field empty, which is refused.
    // The second time it finds the Invalid URL popover from that refusal, then gives the path
    // padded with spaces and a newline, which is trimmed and accepted.
    scriptedResponder().setRule([&](const TQKitAlertRequest& request) -> TQKitAlertAnswer {
        if (request.title != u"Enter URL"_s)
            return {request.buttons.first().code, false};
        auto* field = request.accessoryView->findChild<QLineEdit*>(u"urlTextField"_s);
        // First Continue with an empty field, then with the folder's path amid spaces.
        if (++tries == 2)
            hintShownAtTheSecondTry = popover() && popover()->findChild<QLabel*>(u"popoverTitle"_s)->text().contains(u"Invalid URL"_s);
        field->setText(tries == 1 ? QString() : u"  "_s + folder + u"\n"_s);
        return {kTQKitAlertDefaultButton, false};
    });

    menuItem("delegateAction:", kTQMenuTagEnterURL)->trigger();
    ASSERT_TRUE(waitForBatches(1));
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(hintShownAtTheSecondTry);
    EXPECT_EQ(scriptedResponder().titles().count(u"Enter URL"_s), 1) << "one sheet, kept open";
    EXPECT_EQ(TQKitSourceTexts(controller_->progressWindowControllers().first()->srcPaths()), QStringList{folder});
    // The trimmed path is stored as the remembered entry.
    EXPECT_EQ(TQKitSettingReadText("TQCSetting", "TQCAppEnterURLControllerURL", ""), folder.toStdString());

    // The next sheet offers the remembered entry.
    TQCAppMainWindowEnterURLController next;
    EXPECT_EQ(next.urlTextField()->text(), folder);
}

// The examples above the field are a web page and a local path, each one taken whole when typed
// into the field; the empty field names what it takes rather than showing a path of its own.
TEST_F(TQCAppMainWindowControllerTest, EnterURLExamplesAreAWebPageAndALocalPathTheFieldTakes)
{
    // The hint's last three lines are the "Examples:" heading followed by the two examples.
    const QStringList lines = TQCAppMainWindowEnterURLController::urlTextFieldHint().split(u'\n');
    const qsizetype heading = lines.indexOf(u"Examples:"_s);
    ASSERT_EQ(heading, lines.size() - 3) << "two examples close the text";
    const QString webPage = lines[heading + 1];
    const QString localPath = lines[heading + 2];
    EXPECT_TRUE(webPage.startsWith(u"https://"_s)) << webPage.toStdString();
    EXPECT_EQ(localPath, QDir::homePath() + u"/Videos/folder-to-convert/"_s) << "a folder of the user's own";
    for (const QString& example : {webPage, localPath})
        EXPECT_EQ(TQCAppMainWindowEnterURLController::validURLFromBuffer(example), example);

    QApplication::clipboard()->clear();
    // With an empty clipboard the field starts empty, and its placeholder is its accessible name.
    const TQCAppMainWindowEnterURLController sheet;
    EXPECT_TRUE(sheet.urlTextField()->text().isEmpty());
    EXPECT_EQ(sheet.urlTextField()->placeholderText(), sheet.urlTextField()->accessibleName());
}

// The real sheet, driven as a person would: the field stays through a refused Continue, above the
// buttons, and a source found on the clipboard is shown selected before Return can convert it.
TEST_F(TQCAppMainWindowControllerTest, EnterURLSheetKeepsItsFieldAndShowsTheClipboardSelected)
{
    load();
    // Real dialogs are used for this test. The guard puts the scripted responder back on every
    // exit.
    TQKitDialogResponder dialogs;
    TQKitAlertResponder::install(&dialogs);
    const auto restore = qScopeGuard([] { TQKitAlertResponder::install(&scriptedResponder()); });
    QApplication::clipboard()->clear();
    QStringList started;
    TQCAppMainWindowEnterURLController::runAlert(window_.get(), [&](const TQKitSource& url) { started << url.text(); });
    QMessageBox* box = nullptr;
    // box is assigned inside the condition, so it holds the sheet once the sheet is found.
    ASSERT_TRUE(pumpUntil([&] { return (box = window_->findChild<QMessageBox*>()) && box->isVisible(); }));
    auto* field = box->findChild<QLineEdit*>(u"urlTextField"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_NE(box->icon(), QMessageBox::Warning) << "a plain question";

    // Continue with the field still empty.
    box->defaultButton()->click();
    pumpEvents();
    ASSERT_TRUE(box->isVisible()) << "an empty field keeps the sheet open";
    EXPECT_TRUE(field->isVisible());
    EXPECT_NE(popover(), nullptr);
    // The field's bottom edge and the default button's top are compared in the box's coordinates.
    const int fieldBottom = field->mapTo(box, QPoint(0, field->height())).y();
    EXPECT_LE(fieldBottom, box->defaultButton()->mapTo(box, QPoint(0, 0)).y()) << "the field sits above the buttons";

    field->setText(u"not a link"_s);
    // Return with text that is not a link keeps the sheet open and leaves the text in place.
    QTest::keyClick(field, Qt::Key_Return);
    pumpEvents();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(field->text(), u"not a link"_s) << "the typed text stays";
    field->setText(u"https://example.org/live.mp3"_s);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !started.isEmpty(); }));
    EXPECT_EQ(started, QStringList{u"https://example.org/live.mp3"_s});

    // A source on the clipboard fills the field, selected and focused.
    const QString pasted = homePath(u"Clipboard Song.flac"_s);
    // A path is put on the clipboard before the next sheet opens.
    QApplication::clipboard()->setText(pasted);
    TQCAppMainWindowEnterURLController::runAlert(window_.get(), [&](const TQKitSource& url) { started << url.text(); });
    // field is looked up again on every pump, because the new box appears only later.
    ASSERT_TRUE(pumpUntil([&] {
        auto* next = window_->findChild<QMessageBox*>();
        field = next && next->isVisible() ? next->findChild<QLineEdit*>(u"urlTextField"_s) : nullptr;
        return field && field->hasFocus();
    }));
    EXPECT_EQ(field->selectedText(), pasted);
    // The clipboard is left empty for the checks that follow.
    QApplication::clipboard()->clear();
}

TEST_F(TQCAppMainWindowControllerTest, BrowseConvertsTheChosenFolderAndFileTogether)
{
    load();
    const QString shelf = homePath(u"Shelf"_s);
    const QString album = shelf + u"/Album"_s;
    QDir().mkpath(album);
    const QString single = makeWav(u"Shelf/single.wav"_s);

    menuItem("delegateAction:", kTQMenuTagBrowse)->trigger();
    auto* panel = window_->findChild<TQKitOpenPanel*>(u"browseSourcesPanel"_s);
    ASSERT_NE(panel, nullptr);
    panel->setDirectory(shelf);
    auto* view = panel->findChild<QListView*>(u"listView"_s);
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(model, nullptr);
    // The file model loads asynchronously, so the test waits until both entries have indexes.
    ASSERT_TRUE(pumpUntil([&] { return model->index(album).isValid() && model->index(single).isValid(); }));
    // The panel's Open button is the one that reads Convert.
    auto* convert = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);

    // A folder alone is a choice, not only a place to go into.
    view->selectionModel()->select(model->index(album), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(pumpUntil([&] { return convert->isEnabled() && convert->text() == u"Convert"_s; }));

    // Select, not ClearAndSelect, so the file is added to the folder already selected.
    view->selectionModel()->select(model->index(single), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pumpEvents();
    EXPECT_FALSE(saveScreenshot(panel, u"app-browse-folder-and-file"_s).empty());
    convert->click();
    ASSERT_TRUE(waitForBatches(1));
    QStringList chosen = TQKitSourceTexts(controller_->progressWindowControllers().first()->srcPaths());
    // The two sources are sorted before they are compared, because their order is not fixed.
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{album, single}));
}

TEST_F(TQCAppMainWindowControllerTest, TheMainWindowComesBackWhereItWasClosed)
{
    load();
    window_->move(210, 130);
    pumpEvents();
    // The frame's top-left is recorded before closing. The controller and window are then
    // destroyed, and a new load must return to that point.
    const QPoint closedAt = window_->frameGeometry().topLeft();
    ASSERT_TRUE(window_->close());
    controller_.reset();
    window_.reset();

    load();
    EXPECT_EQ(window_->frameGeometry().topLeft(), closedAt);

    // A place on a screen that has gone comes back on one that is there.
    TQKitSettingWriteText("TQCSetting", "MainWindowTopLeft", "{-5000, 90000}");
    controller_.reset();
    window_.reset();
    load();
    const QRect screen = window_->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window_->frameGeometry().topLeft())) << window_->frameGeometry().x();
}

// Collapsing or expanding the window changes whether it stays in front, which takes a new native
// window: its inside stays where it was put, in a launch that starts collapsed and in a window
// expanded, closed and reopened from the application.
TEST_F(TQCAppMainWindowControllerTest, TheMainWindowComesBackWhereItWasClosedWhenItWasCollapsed)
{
    // The position and the collapsed state are stored before load, as a previous run would leave
    // them.
    TQKitSettingWriteText("TQCSetting", "MainWindowTopLeft", "{212, 132}");
    TQCAppMainWindowCollapse::setCollapsedSetting(true);
    load();
    pumpEvents();
    ASSERT_LT(window_->width(), 300) << "starts collapsed";
    // The geometry is checked without the frame, so the window's inside is what must stay at
    // 212,132.
    EXPECT_EQ(window_->geometry().topLeft(), QPoint(212, 132));

    // Expanding, closing and reopening through activateAppWindows must keep both the stored point
    // and the window's place.
    controller_->expandCollapseWindow();
    pumpEvents();
    ASSERT_TRUE(window_->close());
    EXPECT_EQ(TQKitSettingReadText("TQCSetting", "MainWindowTopLeft", ""), "{212, 132}");
    controller_->activateAppWindows();
    pumpEvents();
    EXPECT_EQ(window_->geometry().topLeft(), QPoint(212, 132));
}

// A batch that comes while the main window is closed (a later launch) opens beside where that
// window was, not in the screen's corner.
TEST_F(TQCAppMainWindowControllerTest, ProgressWindowsCascadeInsideTheScreenAlsoWithoutTheMainWindow)
{
    engine::reset();
    load();
    // The main window's top-left goes half its width left of the screen centre and 100 pixels
    // above it. The window is then hidden before the batches start.
    window_->move(window_->screen()->availableGeometry().center() - QPoint(window_->width() / 2, 100));
    pumpEvents();
    const QRect mainFrame = window_->frameGeometry();
    window_->hide();
    for (int i = 0; i < 3; ++i)
        controller_->startConversionWithFiles(sourcesOf({makeWav(u"tone%1.wav"_s.arg(i))}));
    ASSERT_TRUE(waitForBatches(3));
    const QRect screen = window_->screen()->availableGeometry();
    QList<QPoint> corners;
    for (TQCAppProgressWindowController* batch : controller_->progressWindowControllers()) {
        const QRect frame = batch->window()->frameGeometry();
        EXPECT_TRUE(screen.contains(frame.topLeft()));
        corners.append(frame.topLeft());
    }
    // The cascade moves right from the first window to the second and down from the second to the
    // third.
    EXPECT_LT(corners[0].x(), corners[1].x());
    EXPECT_LT(corners[1].y(), corners[2].y());
    EXPECT_NE(corners[0], screen.topLeft());
    // The first window stays clear of where the hidden main window stood.
    EXPECT_FALSE(controller_->progressWindowControllers().first()->window()->frameGeometry().intersects(mainFrame));
}

// Nine batches dropped on a main window low on the screen: every window they open stays whole on
// the screen, the first not in the screen's corner. Run on the
// default screen and on a 1600x1000 one (ProgressWindowsOnA1600x1000Screen).
TEST_F(TQCAppMainWindowControllerTest, TheNinthProgressWindowStaysOnTheScreenBesideTheMainWindow)
{
    engine::reset();
    load();
    const QRect screen = window_->screen()->availableGeometry();
    // When SONVALE_TEST_SCREEN is set, the screen must be the size it names, as width x height.
    if (const QString size = qEnvironmentVariable("SONVALE_TEST_SCREEN"); !size.isEmpty()) {
        ASSERT_EQ(u"%1x%2"_s.arg(screen.width()).arg(screen.height()), size) << "the screen asked for";
    }
    // The main window is centred horizontally, with its bottom 20 pixels above the screen's
    // available bottom.
    window_->move(screen.center().x() - window_->width() / 2, screen.bottom() - window_->frameGeometry().height() - 20);
    pumpEvents();
    for (int i = 0; i < 9; ++i)
        controller_->startConversionWithFiles(sourcesOf({makeWav(u"tone%1.wav"_s.arg(i))}));
    ASSERT_TRUE(waitForBatches(9));
    settle();
    const auto batches = controller_->progressWindowControllers();
    // Each window's whole frame must lie inside the available area, not only its corner.
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const QRect frame = batches[i]->window()->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << "window " << i + 1 << " at " << frame.x() << "," << frame.y() << " "
                                            << frame.width() << "x" << frame.height();
    }
    const QRect first = batches.first()->window()->frameGeometry();
    EXPECT_NE(first.topLeft(), screen.topLeft());
}

// A window placed above the main window, where no side has room, is placed at its closed height:
// its list opens upwards, not over the main window.
TEST_F(TQCAppMainWindowControllerTest, AProgressWindowPlacedAboveTheMainWindowStaysClearOfItWhenItsListOpens)
{
    engine::reset();
    load();
    const QRect screen = window_->screen()->availableGeometry();
    window_->move(screen.center().x() - window_->width() / 2, screen.bottom() - window_->frameGeometry().height() - 20);
    pumpEvents();
    const QRect mainFrame = window_->frameGeometry();
    controller_->startConversionWithFiles(sourcesOf({makeWav(u"tone.wav"_s)}));
    ASSERT_TRUE(waitForBatches(1));
    // settle lets the placement finish before the first window's frame is measured against the
    // main window's.
    settle();
    const QRect first = controller_->progressWindowControllers().first()->window()->frameGeometry();
    EXPECT_FALSE(first.intersects(mainFrame)) << "at " << first.x() << "," << first.y() << " " << first.width() << "x"
                                              << first.height() << ", main window at " << mainFrame.x() << ","
                                              << mainFrame.y() << " " << mainFrame.width() << "x" << mainFrame.height();
}

// A progress window is in its place when it is shown, the one that cascades from an open one too:
// the window manager maps it where it stands then. Shown first and moved after, it stood for a
// moment where the window manager put it, and a question asked as it appeared was centred there,
// at the screen's top left.
TEST_F(TQCAppMainWindowControllerTest, AProgressWindowIsInItsPlaceWhenItIsShown)
{
    engine::reset();
    load();
    pumpEvents();
    // The filter records each progress window's place at its Show event. It returns false, so
    // every event still reaches its target.
    struct ShownAt final : QObject {
        QList<QPoint> places;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched->objectName() == u"progressWindow"_s)
                places.append(static_cast<QWidget*>(watched)->geometry().topLeft());
            return false;
        }
    } shownAt;
    qApp->installEventFilter(&shownAt);
    // The guard removes the filter on every exit, so the stack-held object is never left
    // installed.
    const auto stopWatching = qScopeGuard([&] { qApp->removeEventFilter(&shownAt); });
    for (int i = 0; i < 2; ++i) {
        controller_->startConversionWithFiles(sourcesOf({makeWav(u"tone%1.wav"_s.arg(i))}));
        // The batches start one at a time, so the second cascades from a first that is already
        // open.
        ASSERT_TRUE(waitForBatches(i + 1));
    }
    settle();
    const auto batches = controller_->progressWindowControllers();
    // Exactly two Show events, one per window.
    ASSERT_EQ(shownAt.places.size(), 2);
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const QPoint placed = batches[i]->window()->geometry().topLeft();
        EXPECT_EQ(shownAt.places[i], placed) << "window " << i + 1 << " shown at " << shownAt.places[i].x() << ","
                                             << shownAt.places[i].y() << ", placed at " << placed.x() << ","
                                             << placed.y();
    }
    EXPECT_FALSE(batches.first()->window()->frameGeometry().intersects(window_->frameGeometry()));
}

TEST_F(TQCAppMainWindowControllerTest, ButtonIconsKeepTheirDistanceFromTheLabels)
{
    load();
    for (const QPushButton* button : {window_->browseFilesButton(), window_->browseButton(), window_->enterURLButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        // Each icon box must be at least 4 pixels wider than it is tall, the space that keeps the
        // icon off the label.
        EXPECT_GE(button->iconSize().width() - button->iconSize().height(), 4);
    }
}

TEST_F(TQCAppMainWindowControllerTest, BrowseStartsInMusicAndAFolderTypedThereOpensIt)
{
    load();
    const QString shelf = homePath(u"Music/Shelf"_s);
    QDir().mkpath(shelf);
    menuItem("delegateAction:", kTQMenuTagBrowse)->trigger();
    auto* panel = window_->findChild<TQKitOpenPanel*>(u"browseSourcesPanel"_s);
    ASSERT_NE(panel, nullptr);
    // The first browse opens in the Music folder.
    EXPECT_EQ(panel->directory().absolutePath(), homePath(u"Music"_s));

    auto* name = panel->findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(name, nullptr);
    panel->activateWindow();
    name->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return name->hasFocus(); }));
    QTest::keyClicks(name, u"Shelf"_s);
    if (QCompleter* completer = name->completer(); completer && completer->popup()->isVisible())
        completer->popup()->hide(); // as a second Enter would
    // Typing a folder's name and pressing Return enters that folder. The panel stays open and no
    // batch starts.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->directory().absolutePath(), shelf);
    settle();
    EXPECT_TRUE(controller_->progressWindowControllers().isEmpty());

    // The next browse starts where this one ended.
    panel->reject();
    pumpEvents();
    menuItem("delegateAction:", kTQMenuTagBrowse)->trigger();
    // The panel is looked up again, since the next browse may show a new object.
    panel = window_->findChild<TQKitOpenPanel*>(u"browseSourcesPanel"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), shelf);
    panel->reject();
}

TEST_F(TQCAppMainWindowControllerTest, AFolderDroppedOnTheDestinationPanelBecomesTheDestination)
{
    load();
    TQCAppMainWindowPanelDstDir* panel = window_->dstDirPanel();
    const QString file = makeWav(u"not-a-folder.wav"_s);
    const QString folder = homePath(u"Converted"_s);
    QDir().mkpath(folder);
    const QString before = controller_->destinationFolder()->path();

    const auto fileDragData = fileDrag({file});
    // A single file is refused at entry and at drop, and so are two folders. The destination stays
    // unchanged.
    EXPECT_FALSE(panel->draggingEntered(fileDragData.get()));
    EXPECT_FALSE(panel->performDragOperation(fileDragData.get()));
    const auto twoFolders = fileDrag({folder, defaultFolder()});
    EXPECT_FALSE(panel->draggingEntered(twoFolders.get()));
    EXPECT_EQ(controller_->destinationFolder()->path(), before);

    const auto folderDrag = fileDrag({folder});
    EXPECT_TRUE(panel->draggingEntered(folderDrag.get()));
    EXPECT_EQ(panel->currentPanelColor(), panel->backgroundHighlightColor());
    EXPECT_TRUE(panel->performDragOperation(folderDrag.get()));
    EXPECT_EQ(controller_->destinationFolder()->path(), folder);
    // A dropped folder gives specialItemSelected 0, unlike the 16 that choosing As Source Folder
    // gives.
    EXPECT_EQ(controller_->destinationFolder()->specialItemSelected(), 0u);
}

TEST_F(TQCAppMainWindowControllerTest, CommandsThatOpenSheetsAreDisabledWhileOneIsOpen)
{
    load();
    // A file path on the clipboard keeps Paste enabled, so only the commands that open sheets are
    // turned off while the sheet is open.
    QApplication::clipboard()->setText(makeWav(u"a.wav"_s));
    auto* sheet = new QDialog;
    ASSERT_TRUE(TQKitWindowSheet::of(window_.get())->attach(sheet));
    sheet->open();
    EXPECT_FALSE(controller_->validateMenuItem(menuItem("delegateAction:", kTQMenuTagBrowse)));
    EXPECT_FALSE(controller_->validateMenuItem(menuItem("delegateAction:", kTQMenuTagEnterURL)));
    EXPECT_TRUE(controller_->validateMenuItem(menuItem("showPreferences:")));
    EXPECT_TRUE(controller_->validateMenuItem(menuItem("contactUs:")));
    EXPECT_TRUE(controller_->validateMenuItem(menuItem("paste:")));
    sheet->done(0);
    delete sheet;
    EXPECT_TRUE(controller_->validateMenuItem(menuItem("delegateAction:", kTQMenuTagBrowse)));
}

TEST_F(TQCAppMainWindowControllerTest, DestinationSubmenusShowThePickersFolders)
{
    load();
    controller_->startConversionWithFiles(sourcesOf({makeWav(u"a.wav"_s)}));
    ASSERT_TRUE(waitForBatches(1));
    // The main window's pop-up menu and the context menu of a progress window.
    for (QMenu* menu : {window_->popupMenu(), controller_->progressWindowControllers().first()->ctxmenu()}) {
        QAction* submenuItem = TQKitMenuItemWithTag(menu, kTQMenuTagDestinationFolder);
        ASSERT_NE(submenuItem, nullptr);
        QMenu* submenu = submenuItem->menu();
        // aboutToShow is emitted by hand, so the submenu fills its items without being shown.
        Q_EMIT submenu->aboutToShow();
        QStringList titles;
        for (QAction* item : submenu->actions())
            titles.append(item->isSeparator() ? u"-"_s : item->text());
        EXPECT_EQ(titles, (QStringList{u"As Source Folder"_s, defaultFolder(), u"-"_s, u"Other Destination Folder..."_s}));

        // Choosing the copy acts on the picker.
        submenu->actions().first()->trigger();
        // Choosing As Source Folder in either menu selects it in the picker, shown by the value
        // 16.
        EXPECT_EQ(controller_->destinationFolder()->specialItemSelected(), 16u);
    }
}

// Clear Caches asks first, then leaves the clearing to the engine, which alone knows what it made.
TEST_F(TQCAppMainWindowControllerTest, ClearCachesAsksThenHasTheEngineClearItsOwnCaches)
{
    load();
    // The engine is reset after load, so the count of clearings starts at zero. The
    // alternate-button answer clears nothing. The second run gets the responder's default answer,
    // clears the caches once, and ends with the success alert.
    engine::reset();
    scriptedResponder().answerTitle(u"Clear Caches"_s, {kTQKitAlertAlternateButton, false});
    menuItem("clearCaches:")->trigger();
    ASSERT_TRUE(pumpUntil([] { return scriptedResponder().requests().size() == 1; }));
    pumpEvents();
    EXPECT_EQ(engine::cacheClearingCount(), 0);

    scriptedResponder().reset();
    menuItem("clearCaches:")->trigger();
    ASSERT_TRUE(pumpUntil([] { return scriptedResponder().requests().size() == 2; }));
    EXPECT_EQ(engine::cacheClearingCount(), 1);
    EXPECT_EQ(scriptedResponder().requests().last().message, u"Caches have been successfully cleared."_s);
}

// Catches the folders the application asks the desktop to open.
class OpenedFolders final : public QObject {
    Q_OBJECT

public:
    // Registers as the handler for file URLs, so folders are recorded as local paths instead of
    // being opened. The destructor removes the handler.
    OpenedFolders() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler(u"file"_s); }

    QStringList folders;

public Q_SLOTS:
    void open(const QUrl& url) { folders.append(url.toLocalFile()); }
};

TEST_F(TQCAppMainWindowControllerTest, ShowDestinationFolderOpensTheTestedFolder)
{
    load();
    OpenedFolders opened;
    // With the default destination, the button opens the default folder.
    window_->destinationFolderButton()->click();
    EXPECT_EQ(opened.folders, QStringList{defaultFolder()});

    // As Source Folder still opens the default folder; a deleted folder gives its alert instead.
    const QString gone = homePath(u"Gone"_s);
    QDir().mkpath(gone);
    ASSERT_TRUE(controller_->destinationFolder()->addAndSelectPath(TQKitFilePath::fromText(gone), {}));
    QDir(gone).removeRecursively();
    scriptedResponder().answerTitle(u"Folder does not exist"_s, {kTQKitAlertOtherButton, false});
    // Once the selected folder has been deleted, the show command raises its alert and opens
    // nothing, so the count stays at one.
    menuItem("delegateAction:", kTQMenuTagShowInFinder)->trigger();
    ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); }));
    EXPECT_EQ(opened.folders.size(), 1);
}

} // namespace

#include "TQCAppMainWindowControllerTest.moc"
