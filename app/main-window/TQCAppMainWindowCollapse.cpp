/*
 * Switches the main window between its full layout and a small collapsed drop target, and keeps
 * the collapsed and stay-in-front choices as "1" or "0" text settings. The constructor captures
 * the full-layout controls once. setCollapsed shows or hides them, fixes the sizes of the central
 * widget and the window, then centres the Settings button alone, either at once or after the
 * animation delay. refit repeats the sizing after a font change, using the remembered collapsed_
 * state.
 */
#include "app/main-window/TQCAppMainWindowCollapse.h"

#include "app/controls/TQControlPathPicker.h"
#include "app/main-window/TQCAppMainWindow.h"
#include "lifecycle/TQAnalytics.h"
#include "platform/tqkit/TQKitSettings.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include <cstdlib>

using namespace std::chrono_literals;

namespace {

constexpr char kSection[] = "TQCSetting";
// isCollapsed compares the window width with this value instead of reading collapsed_, so it
// follows the size that setCollapsed last fixed.
constexpr int kCollapsedBelowWidth = 300;
constexpr auto kAnimationTime = 200ms;

bool readFlag(const char* key, bool whenUnset)
{
    // Unset or empty text gives whenUnset. Otherwise the decimal value decides, so "1" reads true,
    // and "0" or non-numeric text reads false.
    const std::string text = TQKitSettingReadText(kSection, key, "");
    return text.empty() ? whenUnset : std::strtol(text.c_str(), nullptr, 10) != 0;
}

void writeFlag(const char* key, bool value) { TQKitSettingWriteText(kSection, key, value ? "1" : "0"); }

} // namespace

TQCAppMainWindowCollapse::TQCAppMainWindowCollapse(TQCAppMainWindow* window)
    : window_(window),
      views_{window->preferencesButton(),
             window->helpButton(),
             window->titleDropFiles(),
             window->browseButton(),
             window->browseFilesButton(),
             window->enterURLButton(),
             window->destinationFolderButton(),
             window->selectDestinationFolderButton(),
             window->destinationFolder(),
             window->destinationLabel()}
{
}

bool TQCAppMainWindowCollapse::isCollapsed() const { return window_ && window_->width() < kCollapsedBelowWidth; }

void TQCAppMainWindowCollapse::setCollapsed(bool collapsed, bool animate)
{
    if (!window_)
        return;
    if (collapsed)
        TQAnalyticsPostEvent("ae_cnv_main_wnd_collapsed");
    collapsed_ = collapsed;
    // Expanding hides the Settings button and lets layoutContent put it back where the full layout
    // has it, because finishCollapsing had moved it to the centre.
    if (!collapsed) {
        window_->preferencesButton()->hide();
        window_->layoutContent(); // the Settings button back in its place
    }
    // The browse button also needs importOffered, so without a library it stays hidden in the full
    // window. Views that were already destroyed are skipped.
    for (const QPointer<QWidget>& view : views_) {
        if (view)
            view->setVisible(!collapsed && (view != window_->browseButton() || window_->importOffered()));
    }
    // Drops any finishCollapsing still pending from an earlier animated collapse, so it cannot
    // re-centre the Settings button in a window that has since expanded.
    delayedCalls_.cancelAll();

    // The collapsed window is a small drop target without a menu bar; the full one has it.
    QMenuBar* menuBar = window_->menuBar();
    menuBar->setVisible(!collapsed);
    const QSize content = collapsed ? window_->collapsedContentSize() : window_->fullContentSize();
    const int menuHeight = collapsed ? 0 : menuBar->sizeHint().height();
    window_->centralWidget()->setFixedSize(content);
    window_->setFixedSize(content.width(), content.height() + menuHeight);
    window_->layoutPanels();

    if (!collapsed)
        finishExpanding();
    else if (animate)
        delayedCalls_.perform(kAnimationTime, [this] { finishCollapsing(); });
    else
        finishCollapsing();
}

void TQCAppMainWindowCollapse::refit()
{
    if (!window_)
        return;
    window_->layoutContent();
    QMenuBar* menuBar = window_->menuBar();
    const QSize content = collapsed_ ? window_->collapsedContentSize() : window_->fullContentSize();
    window_->centralWidget()->setFixedSize(content);
    window_->setFixedSize(content.width(), content.height() + (collapsed_ ? 0 : menuBar->sizeHint().height()));
    window_->layoutPanels();
    if (collapsed_)
        finishCollapsing();
}

void TQCAppMainWindowCollapse::finishCollapsing()
{
    QPushButton* settings = window_->preferencesButton();
    QRect frame = settings->geometry();
    const QSize content = window_->collapsedContentSize();
    // The button keeps its size. With content 250 x 39 and an 80 x 24 button, it lands at left 125
    // - 40 = 85 and top (39 - 24) / 2 = 7.
    frame.moveLeft(content.width() / 2 - frame.width() / 2);
    frame.moveTop((content.height() - frame.height()) / 2);
    settings->setGeometry(frame);
    settings->show();
    settings->setFocus();
}

void TQCAppMainWindowCollapse::finishExpanding() { window_->browseButton()->setFocus(); }

void TQCAppMainWindowCollapse::setCollapsedSetting(bool collapsed) { writeFlag("MainWindowIsCollapsed", collapsed); }

bool TQCAppMainWindowCollapse::getCollapsedSetting() { return readFlag("MainWindowIsCollapsed", false); }

void TQCAppMainWindowCollapse::setStayInFrontSettingCollapsed(bool inFront, bool collapsed)
{
    writeFlag(collapsed ? "MainWindowStayInFrontCollapsed" : "MainWindowStayInFront", inFront);
}

bool TQCAppMainWindowCollapse::getStayInFrontSettingCollapsed(bool collapsed)
{
    // The default for an unset value is `collapsed` itself, so a collapsed window stays in front
    // until that is turned off, and a full one does not.
    return readFlag(collapsed ? "MainWindowStayInFrontCollapsed" : "MainWindowStayInFront", collapsed);
}
