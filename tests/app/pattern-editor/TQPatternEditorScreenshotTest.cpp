/*
 * Renders the pattern editor's controls and saves screenshots of them in four looks: light or dark
 * palette, each at the default font and at 11 points. The compose view with its plus and digits
 * menus, the two pattern pop-up buttons with a menu, and the new-pattern alert box each become an
 * image. SetUp applies the look from the test parameter, and TearDown closes any leftover popup
 * and restores the palette, the saved font and the scripted alert responder. `grabPopup` shoots
 * whatever popup is active after pending events run and then closes it, so each menu has to be
 * opened right before it is called. The alert-box test also checks that every combo box is wide
 * enough for its text and that rejecting the box reaches the callback as a cancel.
 */
#include "app/pattern-editor/TQPatternBox.h"
#include "app/pattern-editor/TQTagLibTextComposePopUpButton.h"
#include "app/pattern-editor/TQTagLibTextComposeView.h"
#include "app/pattern-editor/TQTagLibTextComposeViewTokenField.h"
#include "platform/tqkit-ui/TQKitDialogResponder.h"
#include "platform/tqkit-ui/TQKitPopUpButton.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QMenu>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

// One screenshot look; `dark` selects `darkPalette()`, and `largeFont` sets the application font
// to 11 points.
struct Look {
    bool dark;
    bool largeFont;
};

// Screenshots of the pattern editor's controls in the light and dark palettes, at the default font
// and at 11 points.
class PatternEditorScreenshotTest : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        // The font is saved before any change, so TearDown can restore it whichever look ran.
        savedFont_ = QApplication::font();
        if (GetParam().dark)
            QApplication::setPalette(darkPalette());
        if (GetParam().largeFont) {
            // Only the point size changes; the family and other attributes come from the saved
            // font.
            QFont font = savedFont_;
            font.setPointSize(11);
            QApplication::setFont(font);
        }
    }
    void TearDown() override
    {
        // Closes a popup left open, for example when an assertion ended a test before `grabPopup`
        // closed it.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QApplication::setPalette(QPalette());
        QApplication::setFont(savedFont_);
        // NewPatternBox installs its own dialog responder, so the scripted one is put back for
        // later tests.
        TQKitAlertResponder::install(&scriptedResponder());
        pumpEvents();
    }
    QString name(const QString& what) const
    {
        // For example `what` = "plus-menu" in the dark look at 11 points gives
        // "pattern-editor-plus-menu-dark-11pt", and in the light look at the default font gives
        // "pattern-editor-plus-menu-light".
        return u"pattern-editor-%1-%2%3"_s.arg(what, GetParam().dark ? u"dark"_s : u"light"_s,
                                               GetParam().largeFont ? u"-11pt"_s : QString());
    }
    void grabPopup(const QString& what)
    {
        // Runs pending events first, so a menu opened just before is shown and counts as the
        // active popup.
        pumpEvents();
        QWidget* popup = QApplication::activePopupWidget();
        // An `ASSERT` inside this helper returns from the helper only; the test body goes on after
        // the failure is recorded.
        ASSERT_TRUE(popup);
        EXPECT_FALSE(saveScreenshot(popup, name(what)).empty());
        // Closing it lets the next opened menu become the active popup.
        popup->close();
    }

    TempHome home_;
    QFont savedFont_;
};

TEST_P(PatternEditorScreenshotTest, ComposeViewAndItsMenus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new TQTagLibTextComposeView(&window);
    layout->addWidget(view);
    view->setPatternFlags(105);
    // A pattern of three tokens with a case modifier, so the first token is the track number used
    // further down.
    view->setTextPattern(u"{{trackNumber}} - {{artist}} - {{title}}{{case:words}}"_s);
    window.show();
    pumpEvents();
    EXPECT_FALSE(saveScreenshot(&window, name(u"compose-view"_s)).empty());

    // Opens the token field's plus menu, which `grabPopup` then shoots.
    view->tokenField()->plusButtonAction();
    grabPopup(u"plus-menu"_s);

    const TQTokenObject track = view->tokenField()->objectValue().front();
    // The token's digits menu is owned here and popped up just below the token field.
    std::unique_ptr<QMenu> digits = track->menu(view->tokenField());
    digits->popup(view->tokenField()->mapToGlobal(QPoint(0, view->tokenField()->height())));
    grabPopup(u"digits-menu"_s);
}

TEST_P(PatternEditorScreenshotTest, PatternPopUpButtonAndItsMenu)
{
    QWidget window;
    auto* layout = new QFormLayout(&window);
    auto* folders = new TQKitPopUpButton(&window);
    auto* names = new TQKitPopUpButton(&window);
    layout->addRow(u"Folders:"_s, folders);
    layout->addRow(u"File names:"_s, names);
    TQPatternPopUpAttach(folders, "TQCSetting", "DestDirFormatList", 2);
    TQPatternPopUpAttach(names, "TQCSetting", "RenameFilesFormatList", 1);
    TQPatternPopUpSetSelected(names, "{{tracknumber}} - {{artist}} - {{title}}{{case:lower}}");
    // The width is fixed at 520, and the height follows the form's own size hint.
    window.resize(520, window.sizeHint().height());
    window.show();
    pumpEvents();
    EXPECT_FALSE(saveScreenshot(&window, name(u"popup-buttons"_s)).empty());

    names->popUp();
    grabPopup(u"popup-menu"_s);
}

TEST_P(PatternEditorScreenshotTest, NewPatternBox)
{
    QWidget window;
    window.resize(600, 300);
    window.show();
    // With `TQKitDialogResponder` installed, the alert shows as a `QMessageBox` child of `window`,
    // which the test waits for below.
    TQKitDialogResponder dialogs;
    TQKitAlertResponder::install(&dialogs);
    std::optional<QString> answer;
    // The callback stores "cancelled" for an empty result, so a cancel can be told apart from the
    // callback never running.
    TQPatternBoxShowAlert(u"{{artist}} - {{title}}{{spacing:underscores}}{{case:words}}"_s, 105, &window,
                          u"New Destination File Name"_s, QString(),
                          {{u"TQCVTokenFieldAccTitle"_s, u"Pattern for the Destination File Name"_s}},
                          [&](const std::optional<QString>& pattern) { answer = pattern.value_or(u"cancelled"_s); });
    QMessageBox* box = nullptr;
    // Polls until the box exists and is visible, since the alert appears only after events are
    // processed.
    ASSERT_TRUE(pumpUntil([&] {
        box = window.findChild<QMessageBox*>();
        return box && box->isVisible();
    }));
    pumpEvents();
    EXPECT_FALSE(saveScreenshot(box, name(u"new-pattern-box"_s)).empty());
    // The longest choices ("Capitalize Each Word", "Underscores for Spaces") read whole.
    for (const QComboBox* popup : box->findChildren<QComboBox*>())
        EXPECT_GE(popup->width(), popup->sizeHint().width()) << popup->currentText().toStdString();
    // Rejecting the box must reach the callback with no pattern, which the lambda turns into
    // "cancelled".
    box->reject();
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, u"cancelled"_s);
}

INSTANTIATE_TEST_SUITE_P(Looks, PatternEditorScreenshotTest,
                         ::testing::Values(Look{false, false}, Look{true, false}, Look{false, true}, Look{true, true}),
                         [](const auto& info) {
                             // Test names join the palette and the font, for example "DarkFont11"
                             // or "LightDefaultFont".
                             return std::string(info.param.dark ? "Dark" : "Light") +
                                    (info.param.largeFont ? "Font11" : "DefaultFont");
                         });

} // namespace
} // namespace sonvale::test
