/*
 * Drives the progress window of one conversion batch. It builds the window and its widgets, starts
 * the list's conversion through a worker, and turns list callbacks from engine threads into status
 * lines and a progress bar. At the end it shows a summary with follow-up links.
 * TQProgressWindowListCallback receives engine events with the controller as context. The handlers
 * repost themselves to the main thread through repostToMainThread, or through a render object that
 * keeps one call queued. The list and converter pointers are atomics that invalidateConversionList
 * swaps to null, and the handlers that touch the list check them, so later events do nothing.
 * close() only hides the window and tells the delegate; invalidateConversionList, called from the
 * destructor, releases the list.
 */
#include "app/progress-window/TQCAppProgressWindowController.h"

#include "app/controls/TQCAppMenuObject.h"
#include "app/controls/TQCAppMenuTags.h"
#include "app/controls/TQLyrebook.h"
#include "app/controls/TQNSTextFieldLink.h"
#include "app/progress-window/TQCAppProgressWindowBackground.h"
#include "app/progress-window/TQCAppProgressWindowCompletionActions.h"
#include "app/progress-window/TQCAppProgressWindowConvertWorker.h"
#include "app/progress-window/TQCAppProgressWindowDelegate.h"
#include "app/progress-window/TQCAppProgressWindowDetailsList.h"
#include "app/progress-window/TQCAppProgressWindowIntroTips.h"
#include "app/progress-window/TQCAppProgressWindowPrompts.h"
#include "app/progress-window/TQCAppProgressWindowTableScrollView.h"
#include "app/progress-window/TQCAppProgressWindowTableView.h"
#include "app/progress-window/TQCAppProgressWindowTexts.h"
#include "app/progress-window/TQCAppProgressWindowTunesTags.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConversionListItem.h"
#include "engine/TQKitConverter.h"
#include "lifecycle/TQAnalytics.h"
#include "lifecycle/TQConversionStatistics.h"
#include "lifecycle/TQRatingPrompt.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitAppMain.h"
#include "platform/tqkit-ui/TQKitByteSize.h"
#include "platform/tqkit-ui/TQKitIntroToolTip.h"
#include "platform/tqkit-ui/TQKitMainThread.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit-ui/TQKitMusicApp.h"
#include "platform/tqkit-ui/TQKitSound.h"
#include "platform/tqkit-ui/TQKitWindowServices.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit/TQGeneralSettingsRecord.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQTagSettingsRecord.h"
#include "platform/tqkit/TQTaskInfoRecord.h"

#include <QApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProgressScale = 1000; // the bar's steps per unit of progress
// The closed window shows the status lines only; the details list opens below them.
constexpr int kMinimumWidth = 480;
constexpr int kBelowStatusLines = 7; // too little for the list, which then hides
// The setting key, in TQCAppProgressWindowPrompts::kConfirmationSection, holds the time at which
// the close question was last suppressed, or 0 when it was answered without suppressing.
constexpr const char* kClosePromptKey = "TQCProgressWindowClosePrompt";
// The span, in the units of prompts_->now(), during which a stored stamp keeps the close question
// away. With stamp S, the question is skipped while now - S is at most kClosePromptPeriod - 1, so
// it comes back at S + kClosePromptPeriod.
constexpr int64_t kClosePromptPeriod = 604800;

// Closing the close question for the rest of the process.
std::atomic<bool> closeQuestionSuppressed{false};

// The stay-in-front choice is written as the text "1" or "0" and read back as an integer; every
// progress window shares it.
constexpr const char* kStayInFrontSection = "TQCSetting";
constexpr const char* kStayInFrontKey = "ProgressWindowStayInFront";

// The open progress windows (main thread), so stay-in-front reaches all of them.
QList<QPointer<TQCAppProgressWindowController>>& openWindows()
{
    // Created on first use. Entries are QPointers, so a destroyed controller reads null and the
    // loops over this list skip it; the destructor also removes its own entry.
    static QList<QPointer<TQCAppProgressWindowController>> windows;
    return windows;
}

// What the window tells its controller.
struct ProgressWindowEvents {
    // closeRequested is called without a null check, so it must always be set; the other two are
    // checked before each call.
    std::function<void()> closeRequested;
    std::function<void()> resized;
    std::function<void()> activated;
};

// The progress window: every close request (the title bar's button, Escape) goes through the
// controller's close prompt instead of closing; resizes and activation are passed on.
class ProgressWindow final : public QWidget {
public:
    explicit ProgressWindow(ProgressWindowEvents events) : events_(std::move(events)) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (events_.resized)
            events_.resized();
    }
    bool event(QEvent* event) override
    {
        // The base class handles the event first, so the activation callback runs with the window
        // already active, and the base result is returned unchanged.
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::WindowActivate && events_.activated)
            events_.activated();
        return handled;
    }
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event keeps Qt from closing the window; the controller hides it through
        // close() once the prompt allows.
        event->ignore();
        events_.closeRequested();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape with any modifiers counts as a close request here.
        if (event->key() == Qt::Key_Escape) {
            events_.closeRequested();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    ProgressWindowEvents events_;
};

// Only counts above 1 are plural: 2 gives "files", while 1 and 0 give "file".
QString fileCountWord(long long count) { return count > 1 ? u"files"_s : u"file"_s; }

// Whether the list has items and every one was skipped, its result being there already.
bool everyItemSkipped(const TQKitConversionList* list)
{
    // The flag starts false for an empty list, so a list with no items never counts as all
    // skipped.
    bool skipped = TQKitConversionListItemCount(list) > 0;
    TQKitConversionListEnumerateItems(
        list,
        [](const char*, uint32_t, int code, void* context) {
            *static_cast<bool*>(context) = code == TQKitConversionListItem::Skipped;
            return code == TQKitConversionListItem::Skipped;
        },
        &skipped, 0);
    return skipped;
}

// The name and whole status of the first converted item that went without the tags of the web
// services, which says why ("song.flac: Converted (the tag services could not be read: ...)");
// empty when none did.
QString firstWithoutNetworkTags(const TQKitConversionList* list)
{
    std::vector<TQKitConversionListItem*> items;
    TQKitConversionListGetItems(list, items);
    for (const TQKitConversionListItem* item : items) {
        std::string status;
        // The completion value is a set of flags; the network-tags bit is tested alone, and the
        // status text filled in beside it becomes the returned message.
        if (TQKitConversionListItemCompletion(list, item, &status) & TQKitConversionListItem::kWithoutNetworkTags) {
            std::string name;
            return u"%1: %2"_s.arg(TQCAppTextFromKit(TQKitConversionListItemName(item, name)),
                                   TQCAppTextFromKit(status.c_str()));
        }
    }
    return {};
}

} // namespace

// The two render objects call back into this controller. Engine threads request renders through
// them, and the main thread runs one render for any number of requests.
TQCAppProgressWindowController::TQCAppProgressWindowController(
    TQKitConverter* converter, TQKitConversionList* list, const TQKitSources& srcPaths,
    const QVariantMap& tunesPasteboardDict, const QVariantMap& tunesTrackSearchDict,
    TQCAppProgressWindowDelegate* delegate)
    : converter_(converter), list_(list), srcPaths_(srcPaths), tunesPasteboardDict_(tunesPasteboardDict),
      tunesTrackSearchDict_(tunesTrackSearchDict), delegate_(delegate),
      listProgressRender_(this, [this] { renderCurrentListProgress(pendingListProgress_.load()); }),
      statusTopRender_(this, [this] { renderCurrentStatusTop(); })
{
    ProgressWindowEvents events;
    events.closeRequested = [this] { closeWindowWithPrompt(); };
    events.resized = [this] {
        if (detailsList_)
            detailsList_->windowDidResize();
    };
    events.activated = [this] { showIntroductoryToolTips(); };
    // The order matters: prompts_ and completionActions_ need the window, and setDelegate runs
    // after windowDidLoad because it passes the delegate to srcFilesPanel_, which windowDidLoad
    // creates.
    window_ = std::make_unique<ProgressWindow>(std::move(events));
    prompts_ = std::make_shared<TQCAppProgressWindowPrompts>(window_.get());
    completionActions_ = std::make_unique<TQCAppProgressWindowCompletionActions>(window_.get());
    windowDidLoad();
    setDelegate(delegate);

    // The constructor returns before placing or showing, so a window without a converter is never
    // shown here.
    if (converter == nullptr) {
        // Nothing to convert with: the window stays empty and starts nothing.
        invalidateConversionList();
        return;
    }
    // The worker starts only after the current event-loop turn.
    TQKitPerformOnMainThread(this, [this] { startConvertProcess(srcPaths_); });
    // Placed before it is shown, so that the window manager maps it there: shown first, it would
    // stand where the window manager put it until the move arrived, and a question asked meanwhile
    // would be centred on that place instead.
    placeWindow();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

TQCAppProgressWindowController::~TQCAppProgressWindowController()
{
    // Leaving openWindows first keeps placement and stay-in-front loops from reaching a controller
    // that is being destroyed.
    openWindows().removeAll(this);
    invalidateConversionList();
    // The details list's deferred calls go before the window they size.
    detailsList_.reset();
}

QWidget* TQCAppProgressWindowController::window() const { return window_.get(); }

// Beside the main window (where it was, when it is closed) and a step on from the newest progress
// window, inside the screen's available area: many batches never run off the screen nor hide the
// window they were dropped on.
void TQCAppProgressWindowController::placeWindow()
{
    // Without a delegate or anchor, the window is placed on the primary screen and cascades only
    // from other progress windows.
    QWidget* mainWindow = delegate_ ? delegate_->progressWindowAnchor() : nullptr;
    QRect newest;
    // The loop overwrites newest with each match, so the last visible window in openWindows, the
    // one appended most recently, sets the cascade step. The check against this skips the entry
    // that windowDidLoad just appended.
    for (const QPointer<TQCAppProgressWindowController>& controller : openWindows()) {
        if (controller && controller != this && controller->window_->isVisible())
            newest = controller->window_->frameGeometry();
    }
    const QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window adopts its layout's size only when nothing has resized it yet, so an explicit
    // size is kept.
    if (!window_->testAttribute(Qt::WA_Resized))
        window_->adjustSize();
    // Not shown yet, the window has no frame of its own: it gets the main window's, and is placed
    // by its inside, which is where the window manager keeps a window placed before it is mapped.
    const QSize frame = mainWindow ? mainWindow->frameGeometry().size() - mainWindow->geometry().size() : QSize();
    QPoint at = TQKitCascadeTopLeft(screen->availableGeometry(), window_->size() + frame,
                                    mainWindow ? mainWindow->frameGeometry() : QRect(), newest);
    // The cascade works in frame coordinates, while setGeometry takes the inside. The offset
    // between the main window's frame corner and its inside corner, such as (1, 29), moves the
    // point to the inside.
    if (mainWindow)
        at += mainWindow->geometry().topLeft() - mainWindow->frameGeometry().topLeft();
    window_->setGeometry(QRect(at, window_->size()));
}

void TQCAppProgressWindowController::windowDidLoad()
{
    window_->setObjectName(u"progressWindow"_s);
    window_->setWindowTitle(batchTitle(srcPaths_));
    // This minimum is replaced later in windowDidLoad once the status line and list positions are
    // known.
    window_->setMinimumSize(kMinimumWidth, 100);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    srcFilesPanel_ = new TQCAppProgressWindowBackground(window_.get());
    layout->addWidget(srcFilesPanel_);

    // The menu's items carry action names that validateMenuItem and performMenuItem compare as
    // strings, and tag properties that identify some of them.
    ctxmenu_ = new QMenu(window_.get());
    // Filled by the main window controller from its destination picker before it opens.
    auto* destination = new QMenu(u"&Destination Folder"_s, ctxmenu_);
    ctxmenu_->addMenu(destination)->setProperty("tag", kTQMenuTagDestinationFolder);
    // Items with "delegateAction:" are not handled here; performMenuItem forwards their tag to the
    // delegate.
    auto showInFinder = TQKitMakeMenuItem(u"Show in &File Manager"_s, "delegateAction:");
    showInFinder->setProperty("tag", kTQMenuTagShowInFinder);
    TQKitMenuAddItem(ctxmenu_, std::move(showInFinder));
    TQKitMenuAddSeparator(ctxmenu_);
    TQKitMenuAddItem(ctxmenu_,
                     TQKitMakeMenuItem(u"Show &Converted Files in File Manager"_s, "showSuccessfullyConvertedItemsInFinder:"));
    // The optional export items exist only when their application is available when the window is
    // built; each is enabled later only while its link is active.
    if (TQLyrebookOffered())
        TQKitMenuAddItem(ctxmenu_, TQKitMakeMenuItem(u"Edit &Tags in Lyrebook"_s, "exportToLyrebook:"));
    if (TQKitMusicAvailable())
        TQKitMenuAddItem(ctxmenu_, TQKitMakeMenuItem(u"&"_s + TQKitMusicExportTitle(), "exportToiTunes:"));
    TQKitMenuAddSeparator(ctxmenu_);
    TQKitMenuAddItem(ctxmenu_, TQKitMakeMenuItem(u"&Paste"_s, "paste:"));
    // The menu's items are validated only when it opens, so the shortcut calls paste() itself.
    connect(new QShortcut(QKeySequence::Paste, window_.get()), &QShortcut::activated, this, [this] { paste(); });
    // Like the title bar's button and Escape, the Close shortcut goes through the close prompt
    // instead of closing.
    connect(new QShortcut(QKeySequence::Close, window_.get()), &QShortcut::activated, this,
            [this] { closeWindowWithPrompt(); });
    auto floating = TQKitMakeMenuItem(u"Stay in F&ront"_s, "stayInFront:");
    floating->setCheckable(true);
    TQKitMenuAddItem(ctxmenu_, std::move(floating));
    TQKitMenuAddSeparator(ctxmenu_);
    TQKitMenuAddItem(ctxmenu_, TQKitMakeMenuItem(u"&Settings..."_s, "showPreferences:"));
    TQKitMenuAddItem(ctxmenu_, TQKitMakeMenuItem(u"&Quit Sonvale"_s, "terminate:"));
    // The first callback enables each item before the menu opens, and the second runs the chosen
    // one.
    TQKitMenuSetResponder(
        ctxmenu_, [this](QAction* item) { return validateMenuItem(item); },
        [this](QAction* item) { performMenuItem(item); });
    // Music titles and, when the menu opens, the Help submenu, as the main window's pop-up menu.
    TQAppMenuComplete(ctxmenu_, 3);
    // This must happen before placeWindow, which reads openWindows and skips this controller's own
    // entry.
    openWindows().append(this);

    menuButton_ = new QToolButton(srcFilesPanel_);
    menuButton_->setProperty("tag", TQCAppProgressWindowBackground::kTagMenuButton);
    menuButton_->setIcon(window_->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    menuButton_->setIconSize(QSize(22, 22));
    menuButton_->setAutoRaise(true);
    menuButton_->setFixedSize(34, 34);
    menuButton_->setAccessibleName(u"Context Menu button"_s);
    menuButton_->setAccessibleDescription(u"Shows the context menu"_s);
    // The menu opens one pixel below the button's lower edge, in screen coordinates.
    connect(menuButton_, &QToolButton::clicked, this,
            [this] { ctxmenu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height() + 1))); });

    statusTop_ = new TQNSTextFieldLink({}, srcFilesPanel_);
    statusTop_->setProperty("tag", TQCAppProgressWindowBackground::kTagStatusTop);
    statusTop_->setFixedHeight(20);
    QFont topFont = statusTop_->font();
    topFont.setBold(true);
    statusTop_->setFont(topFont);

    stopButton_ = new QPushButton(u"Stop"_s, srcFilesPanel_);
    stopButton_->setProperty("tag", TQCAppProgressWindowBackground::kTagStopButton);
    stopButton_->setFixedSize(76, 28);
    stopButton_->setAccessibleName(u"Stop"_s);
    stopButton_->setAccessibleDescription(u"Stops the conversion process"_s);
    connect(stopButton_, &QPushButton::clicked, this, &TQCAppProgressWindowController::stopButton);

    progressIndicator_ = new QProgressBar(srcFilesPanel_);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setFixedHeight(16);
    progressIndicator_->setAccessibleName(u"Current Progress"_s);
    progressIndicator_->setAccessibleDescription(u"Shows the progress of conversion"_s);

    sendToiTunesLink_ = new TQNSTextFieldLink({}, srcFilesPanel_);
    sendToiTunesLink_->setProperty("tag", TQCAppProgressWindowBackground::kTagSendToMusicLink);
    sendToiTunesLink_->setText(TQKitMusicExportTitle());
    sendToiTunesLink_->adjustSize();
    sendToiTunesLink_->hide();
    connect(sendToiTunesLink_, &TQNSTextFieldLink::clicked, this, [this] { sendSuccessfullyConvertedItemsToiTunes(); });

    statusBottom_ = new TQNSTextFieldLink({}, srcFilesPanel_);
    statusBottom_->setProperty("tag", TQCAppProgressWindowBackground::kTagStatusBottom);
    statusBottom_->setFixedHeight(18);

    // Both lines start with their links off; setStatusTopWithString turns the top one on once the
    // list has results, and enableLyrebookLinkOnStatusBottom turns on the bottom one.
    for (TQNSTextFieldLink* line : {statusTop_, statusBottom_}) {
        line->setHyperLinkEnabled(false); // until there are results to show
        line->setAccessibleName(u"Conversion Status"_s);
        line->setAccessibleDescription(u"Shows status of conversion"_s);
    }
    connect(statusTop_, &TQNSTextFieldLink::clicked, this, [this] { showSuccessfullyConvertedItemsInFinder(); });
    // Clicking the bottom line forces the product page even when it was opened once already in
    // this process.
    connect(statusBottom_, &TQNSTextFieldLink::clicked, this,
            [this] { showSuccessfullyConvertedItemsInLyrebookOrForceOpeningPage(true); });

    detailsButton_ = new QToolButton(srcFilesPanel_);
    detailsButton_->setObjectName(u"detailsButton"_s);
    detailsButton_->setProperty("tag", TQCAppProgressWindowBackground::kTagDetailsButton);
    detailsButton_->setAutoRaise(true);
    detailsButton_->setFixedSize(20, 18);
    detailsButton_->setAccessibleName(u"Details"_s);
    detailsButton_->setAccessibleDescription(u"Press this button to collapse or expand the window"_s);

    auto* tableFrame = new TQCAppProgressWindowTableScrollView(srcFilesPanel_);
    tableView_ = new TQCAppProgressWindowTableView;
    tableFrame->setWidget(tableView_);
    // A new window takes the stored stay-in-front choice, so it matches the windows already open.
    setStayInFront(getStayInFrontSetting());
    // Wide enough for a usual status line at the window's font: sizes and the minutes left.
    const QString usualStatus = u"%1 of %2 - %3"_s.arg(TQKitFormatByteSize(999'900'000), TQKitFormatByteSize(999'900'000),
                                                      TQKitFormatTimeRemaining(59 * 60));
    // The width is the larger of kMinimumWidth and what the panel needs for a sample line, such as
    // "953.6 MB of 953.6 MB" with a minutes-left text, measured in the bottom line's font.
    window_->setMinimumWidth(std::max(
        kMinimumWidth, srcFilesPanel_->widthForStatusLine(statusBottom_->fontMetrics().horizontalAdvance(usualStatus))));
    // This height keeps the status lines plus kBelowStatusLines pixels, which is too little for
    // the list, so the list is hidden at this height.
    window_->setMinimumHeight(srcFilesPanel_->listTop() + kBelowStatusLines);
    detailsList_ = std::make_unique<TQCAppProgressWindowDetailsList>(window_.get(), tableView_, detailsButton_,
                                                                      [this] { showIntroductoryToolTips(); });
    detailsList_->init();
    // The details list receives the anchor's frame only while the anchor is visible, and an empty
    // rectangle otherwise.
    detailsList_->setBelongsTo([this] {
        const QWidget* anchor = delegate_ ? delegate_->progressWindowAnchor() : nullptr;
        return anchor && anchor->isVisible() ? anchor->frameGeometry() : QRect();
    });

    statusTop_->setText(QString());
    statusBottom_->setText(QString());
    // The bar stays busy until a Converting state, or an explicit off event, gives it a range.
    setProgressIndicatorIndeterminateOn();
}

// ---- End of life

void TQCAppProgressWindowController::setDelegate(TQCAppProgressWindowDelegate* delegate)
{
    // The panel gets the same delegate, so clearing it here also clears the panel's.
    delegate_ = delegate;
    srcFilesPanel_->setDelegate(delegate);
}

void TQCAppProgressWindowController::invalidateConversionList()
{
    setDelegate(nullptr);
    // Swapping in null makes a second call do nothing, and makes every later load in the handlers
    // see no list.
    TQKitConversionList* list = list_.exchange(nullptr);
    TQKitConverter* converter = converter_.exchange(nullptr);
    if (list) {
        TQKitConversionListDetach(list);
        // Waits for callbacks running on engine threads; none comes after.
        TQKitConversionListSetCallback(list, nullptr, nullptr);
        // The table loses its handle before the list is released, and reloadItems never gives a
        // handle back to a table that has none.
        if (tableView_)
            tableView_->setListHandle(nullptr);
        if (converter)
            TQKitConverterReleaseList(converter, list);
        TQKitConversionListRelease(list);
    }
    // Delayed restarts queued by the capacity check are dropped here.
    delayedCalls_.cancelAll();
}

void TQCAppProgressWindowController::close()
{
    // The flag makes repeated closes do nothing; it also stops introductory tips from showing on a
    // hidden window.
    if (closed_)
        return;
    closed_ = true;
    // The delegate is kept in a local because setDelegate(nullptr) below clears the member before
    // the delegate is told.
    TQCAppProgressWindowDelegate* delegate = delegate_;
    // The list is only detached here; it stays held until invalidateConversionList releases it.
    if (TQKitConversionList* list = list_.load())
        TQKitConversionListDetach(list);
    delayedCalls_.cancelAll();
    setDelegate(nullptr);
    window_->hide();
    if (delegate)
        delegate->progressWindowDidClose(this);
}

void TQCAppProgressWindowController::closeWindowWithPrompt()
{
    // Stopping an unfinished list before hiding means that no batch keeps converting behind a
    // window that is gone.
    const auto closingStep = [this] {
        if (TQKitConversionList* list = list_.load())
            TQKitConversionListStop(list);
        close();
    };
    TQKitConversionList* list = list_.load();
    // A batch stopped before it started closes without any question.
    if (stoppedBeforeStart_) {
        closingStep();
        return;
    }
    if (list && TQKitConversionListState(list) == TQKitConversionList::Finished) {
        // When something converted and the rating prompt returns true, this close request ends
        // there and the window stays open.
        if (TQKitConversionListSucceededCount(list) != 0 && TQRatingPromptIncrementSigEventAndRate(window_.get()))
            return;
        const int64_t stamp = TQKitSettingReadInt64(TQCAppProgressWindowPrompts::kConfirmationSection, kClosePromptKey, 0);
        // A stamp of 0 makes now - 0 exceed the period, so the question is asked unless this
        // process suppressed it.
        if (closeQuestionSuppressed || prompts_->now() - stamp <= kClosePromptPeriod - 1) {
            closingStep();
            return;
        }
        TQKitAskQuestion(window_.get(), u"Close Progress Window"_s, u"Would you like to close the Progress Window?"_s, 1,
                         [this, closingStep](int result, bool suppressed) {
                             if (result != kTQKitQuestionConfirmed)
                                 return;
                             // Suppression lasts for the process, and the stamp written below
                             // makes it last for the period across launches; a confirmation
                             // without suppression writes 0, so the next close asks again.
                             closeQuestionSuppressed = suppressed;
                             TQKitSettingWriteInt64(TQCAppProgressWindowPrompts::kConfirmationSection, kClosePromptKey,
                                                    suppressed ? prompts_->now() : 0);
                             closingStep();
                         });
        return;
    }
    // An unfinished list, or no list at all, gets the stop question instead.
    TQKitAskQuestion(window_.get(), u"Stop conversion"_s,
                     u"Are you sure you want to stop the conversion and close the window?"_s, 16,
                     [closingStep](int result, bool) {
                         if (result == kTQKitQuestionConfirmed)
                             closingStep();
                     });
}

void TQCAppProgressWindowController::showStoppedBeforeStart()
{
    stoppedBeforeStart_ = true;
    showFinishedState();
}

void TQCAppProgressWindowController::stopButton()
{
    TQKitConversionList* list = list_.load();
    // Once the list has finished, the button does nothing and posts no event.
    if (list && TQKitConversionListState(list) == TQKitConversionList::Finished)
        return;
    TQAnalyticsPostEvent("ae_cnv_prog_wnd_stop_btn");
    TQKitAskQuestion(window_.get(), u"Stop conversion"_s, u"Are you sure you want to stop the conversion?"_s, 16,
                     [this](int result, bool) {
                         TQKitConversionList* held = list_.load();
                         if (result != kTQKitQuestionConfirmed || !held)
                             return;
                         const int stateBefore = TQKitConversionListState(held);
                         TQKitConversionListStop(held);
                         // A list that had not yet reached the Converting state closes the window
                         // at once; a converting list keeps it open and reports through the
                         // Stopping and Finished states.
                         if (stateBefore < TQKitConversionList::Converting)
                             close();
                     });
}

// ---- Menus

bool TQCAppProgressWindowController::validateMenuItem(QAction* item) const
{
    const QByteArray action = TQKitMenuItemAction(item);
    // The check mark is synchronised before any early return, so it is right even when a sheet
    // disables the item.
    if (action == "stayInFront:")
        item->setChecked(isStayInFront());
    if (action == "showPreferences:" || action == "terminate:")
        return true;
    // While a sheet is open, every item except settings and quit is disabled.
    if (TQKitWindowHasSheet(window_.get()))
        return false;
    // The item needs both an active top link and the summary already shown.
    if (action == "showSuccessfullyConvertedItemsInFinder:")
        return statusTop_->hyperLinkEnabled() && finishedStateShown_;
    if (action == "showInFinder:" || item->property("tag").toInt() == kTQMenuTagShowInFinder)
        return true;
    if (action == "exportToiTunes:")
        return !sendToiTunesLink_->isHidden() && sendToiTunesLink_->hyperLinkEnabled();
    if (action == "exportToLyrebook:")
        return statusBottom_->hyperLinkEnabled();
    if (action == "paste:")
        return TQDropPanelCanAccept(srcFilesPanel_, nullptr);
    // Any action not listed above is enabled, except undo, redo and select all.
    return action != "undo:" && action != "redo:" && action != "selectAll:";
}

void TQCAppProgressWindowController::performMenuItem(QAction* item)
{
    const QByteArray action = TQKitMenuItemAction(item);
    if (action == "delegateAction:") {
        // The delegate receives the item's tag, so the tagged Show in File Manager item reaches
        // the delegate rather than this controller.
        if (delegate_)
            delegate_->progressWindowMenuCommandId(this, item->property("tag").toInt());
    } else if (action == "paste:") {
        paste();
    } else if (action == "stayInFront:") {
        stayInFront();
    } else if (action == "showPreferences:") {
        if (preferencesPageOpener_)
            preferencesPageOpener_(QString(), QString());
    } else if (action == "terminate:") {
        TQKitAppRequestTerminate();
    } else if (action == "showSuccessfullyConvertedItemsInFinder:" || action == "showInFinder:") {
        showSuccessfullyConvertedItemsInFinder();
    } else if (action == "exportToLyrebook:") {
        showSuccessfullyConvertedItemsInLyrebookOrForceOpeningPage(true);
    } else if (action == "exportToiTunes:") {
        sendSuccessfullyConvertedItemsToiTunes();
    }
}

void TQCAppProgressWindowController::paste()
{
    TQAnalyticsPostEvent("ae_cnv_prog_wnd_paste_src_files");
    const TQKitSources items = TQDropPanelParsePasteboard(srcFilesPanel_, nullptr, 0);
    // The beep tells the person that the pasted items were not accepted.
    if (!TQDropPanelFinishDrag(srcFilesPanel_, items, nullptr))
        QApplication::beep();
}

void TQCAppProgressWindowController::setPreferencesPageOpener(
    std::function<void(const QString& page, const QString& subPage)> opener)
{
    // The opener is copied for this controller before it is moved into prompts_, so both hold it.
    preferencesPageOpener_ = opener;
    prompts_->setPreferencesPageOpener(std::move(opener));
}

bool TQCAppProgressWindowController::isStayInFront() const
{
    return window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TQCAppProgressWindowController::setStayInFront(bool stayInFront)
{
    TQKitWindowSetStayInFront(window_.get(), stayInFront);
}

void TQCAppProgressWindowController::stayInFront()
{
    // The new state is the opposite of this window's own, and it is applied to every open window,
    // so windows that differed all end up alike.
    const bool floating = !isStayInFront();
    for (const QPointer<TQCAppProgressWindowController>& controller : openWindows()) {
        if (controller)
            controller->setStayInFront(floating);
    }
    setStayInFrontSetting(floating);
}

bool TQCAppProgressWindowController::getStayInFrontSetting()
{
    return TQKitSettingReadInt(kStayInFrontSection, kStayInFrontKey, 0) != 0;
}

void TQCAppProgressWindowController::setStayInFrontSetting(bool stayInFront)
{
    TQKitSettingWriteText(kStayInFrontSection, kStayInFrontKey, stayInFront ? "1" : "0");
}

// ---- Starting the batch

void TQCAppProgressWindowController::startConvertProcess(const TQKitSources& paths)
{
    // The window is raised again here because this runs one event-loop turn after the constructor
    // showed it.
    window_->raise();
    window_->activateWindow();
    startConvertProcessImpl(paths, true);
}

void TQCAppProgressWindowController::startConvertProcessImpl(const TQKitSources& paths, bool acceptListSettings)
{
    TQKitConversionList* list = list_.load();
    if (!list)
        return;
    // The list calls back with this controller as context from here on, until
    // invalidateConversionList clears the callback.
    TQKitConversionListSetCallback(list, TQProgressWindowListCallback, this);
    // The "default" text becomes TQProductSearchingMessage() in setStatusTopWithStringNoCheck.
    setStatusTopWithString(u"default"_s);
    setStatusBottomWithString(QString());
    setProgressIndicatorIndeterminateOn();
    // A restart with acceptListSettings false first marks the task as accepting non-media files.
    if (!acceptListSettings) {
        TQTaskInfoRecord record;
        TQKitConversionListGetTaskInfo(list, &record);
        record.acceptNonMediaFiles = true;
        TQKitConversionListSetTaskInfo(list, &record);
    }
    if (startConvertProcessImplRestartWithMessageIfConcurrentCountCritical(paths, acceptListSettings))
        return;
    // Without a capacity problem the worker starts at once; otherwise the check has queued a retry
    // or given up.
    TQCAppProgressWindowConvertWorker::start(this, list, prompts_, paths, acceptListSettings);
}

bool TQCAppProgressWindowController::startConvertProcessImplRestartWithMessageIfConcurrentCountCritical(
    const TQKitSources& paths, bool acceptListSettings)
{
    TQKitConversionList* list = list_.load();
    // A true return tells the caller not to start, including when the list is already gone.
    if (!list)
        return true;
    if (!TQKitConversionCapacityCritical(list) &&
        TQCAppProgressWindowConvertWorker::runningCount() < TQCAppProgressWindowConvertWorker::kMaxRunningWorkers)
        return false;
    // A stopped list gets no retry; otherwise it waits kRestartDelay and runs the whole start
    // again. With runningCount equal to kMaxRunningWorkers, the window says it is waiting.
    if (!TQKitConversionListIsStopped(list)) {
        setStatusBottomWithString(u"Waiting, too many windows opened..."_s);
        delayedCalls_.perform(kRestartDelay,
                              [this, paths, acceptListSettings] { startConvertProcessImpl(paths, acceptListSettings); });
    }
    return true;
}

void TQCAppProgressWindowController::startConvertProcessImplCompletion()
{
    TQKitConversionList* list = list_.load();
    TQKitConverter* converter = converter_.load();
    // A list stopped while the worker ran, or released meanwhile, never starts converting.
    if (!list || TQKitConversionListIsStopped(list) || !converter)
        return;
    detailsList_->enable(list);
    // The counter behind the callback's throttling starts over, so the first throttled message
    // after the start passes.
    resetSuppressCounter();
    TQKitConversionStart(converter, list);
}

void TQCAppProgressWindowController::reloadItems()
{
    if (repostToMainThread([this] { reloadItems(); }))
        return;
    // Only a table that already holds a handle gets the list again, so a list released by
    // invalidateConversionList is never handed back.
    if (TQKitConversionList* list = list_.load(); list && tableView_ && tableView_->hasListHandle())
        tableView_->setListHandle(list);
}

// ---- Status lines

bool TQCAppProgressWindowController::repostToMainThread(std::function<void()> call)
{
    if (TQKitIsMainThread())
        return false;
    // A true return means the call was queued for the main thread, and the caller must return
    // without doing the work itself.
    TQKitPerformOnMainThread(this, std::move(call));
    return true;
}

void TQCAppProgressWindowController::setStatusTopWithString(const QString& text)
{
    if (repostToMainThread([this, text] { setStatusTopWithString(text); }))
        return;
    TQKitConversionList* list = list_.load();
    if (!list)
        return;
    // setStatusTopWithString needs a list, while the NoCheck variant writes the text with or
    // without one; only this path turns on the top link and the tips.
    const bool hasResults = TQKitConversionListHasResults(list);
    if (hasResults)
        statusTop_->setHyperLinkEnabled(true);
    setStatusTopWithStringNoCheck(text);
    if (hasResults)
        showIntroductoryToolTips();
}

void TQCAppProgressWindowController::setStatusTopWithStringNoCheck(const QString& text)
{
    if (repostToMainThread([this, text] { setStatusTopWithStringNoCheck(text); }))
        return;
    statusTop_->setText(text.compare(u"default"_s, Qt::CaseInsensitive) == 0 ? TQProductSearchingMessage() : text);
}

void TQCAppProgressWindowController::setStatusBottomWithString(const QString& text)
{
    if (repostToMainThread([this, text] { setStatusBottomWithString(text); }))
        return;
    statusBottom_->setText(text);
}

QString TQCAppProgressWindowController::outputDirectoryName() const
{
    TQKitConversionList* list = list_.load();
    QString name;
    if (list) {
        TQTaskInfoRecord record;
        TQKitConversionListGetTaskInfo(list, &record);
        std::string folder;
        // A list that writes beside its sources names the folder it reports, falling back to the
        // task's destination folder; "/home/a/Music/Out" gives "Out".
        if (record.asSourceFolder && TQKitConversionListOutputDirectory(list, folder))
            name = QDir(TQCAppTextFromKit(folder.c_str())).dirName();
        if (name.isEmpty())
            name = QDir(TQCAppTextFromKit(record.destinationFolder.c_str())).dirName();
    }
    return name.isEmpty() ? u"Destination Folder"_s : name;
}

void TQCAppProgressWindowController::renderCurrentStatusTop()
{
    // Every item's start and end asks for this render, and each counts the pending items: from the
    // engine's threads, one render queued at a time.
    if (!TQKitIsMainThread()) {
        statusTopRender_.request();
        return;
    }
    // A count that comes after the end would cover the summary.
    TQKitConversionList* list = list_.load();
    // A finished or released list leaves the status top as it is.
    if (!list || TQKitConversionListState(list) == TQKitConversionList::Finished)
        return;
    // Pending and extra items are added together, never below 1: with 0 pending and 0 extra, the
    // line reads "1 file".
    long long n = static_cast<long long>(TQKitConversionListPendingCount(list) + TQKitConversionListExtraCount(list));
    n = std::max(n, 1LL);
    setStatusTopWithString(u"%1 %2 %3 to \"%4\""_s.arg(QLatin1StringView(TQProductVerbConverting))
                               .arg(n)
                               .arg(fileCountWord(n), outputDirectoryName()));
}

void TQCAppProgressWindowController::renderCurrentListProgress(double progress)
{
    if (!TQKitIsMainThread()) {
        // The engine reports progress far more often than a person can read it: keep one render
        // queued, with the latest value.
        pendingListProgress_ = progress;
        listProgressRender_.request();
        return;
    }
    TQKitConversionList* list = list_.load();
    // Progress is drawn only while converting, so a late report cannot redraw the bar after the
    // summary hides it.
    if (!list || !converter_.load() || TQKitConversionListState(list) != TQKitConversionList::Converting)
        return;
    setProgressIndicatorValue(progress);
    const double remaining = TQKitConversionListSecondsRemaining(list);
    // A negative estimate means the engine has none yet.
    const QString time = remaining >= 0.0 ? TQKitFormatTimeRemaining(remaining) : u"Estimating time remaining..."_s;
    setStatusBottomWithString(u"%1 of %2 - %3"_s.arg(TQKitFormatByteSize(TQKitConversionListDoneBytes(list)),
                                                      TQKitFormatByteSize(TQKitConversionListTotalBytes(list)), time));
}

void TQCAppProgressWindowController::setProgressIndicatorValue(double value)
{
    if (repostToMainThread([this, value] { setProgressIndicatorValue(value); }))
        return;
    // NaN becomes 0 and the value is clamped to 0..1 before scaling: 0.4567 gives 456 steps, and
    // 1.3 gives 1000.
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    progressIndicator_->setValue(static_cast<int>(clamped * kProgressScale));
}

void TQCAppProgressWindowController::setProgressIndicatorIndeterminateOn()
{
    if (repostToMainThread([this] { setProgressIndicatorIndeterminateOn(); }))
        return;
    // A bar with no range is Qt's busy (indeterminate) bar.
    progressIndicator_->setRange(0, 0);
    // The value is reset to 0 so that the bar starts from zero when it is given a range again.
    progressIndicator_->setValue(0);
}

void TQCAppProgressWindowController::setProgressIndicatorIndeterminateOff()
{
    if (repostToMainThread([this] { setProgressIndicatorIndeterminateOff(); }))
        return;
    // Leaving busy mode restores the 0..kProgressScale range that setProgressIndicatorValue fills.
    progressIndicator_->setRange(0, kProgressScale);
    progressIndicator_->setValue(0);
}

void TQCAppProgressWindowController::renderCurrentListStatus(int state)
{
    // This runs on whichever thread reports, before the repost. The atomic exchange lets only the
    // first Finished report send the statistics.
    if (state == TQKitConversionList::Finished && !analyticsPostedResult_.exchange(true))
        TQStatsSendSourceTypeEvents(list_.load());
    if (repostToMainThread([this, state] { renderCurrentListStatus(state); }))
        return;
    switch (state) {
    case TQKitConversionList::Waiting:
        renderCurrentStatusTop();
        setStatusBottomWithString(u"Waiting"_s);
        setProgressIndicatorIndeterminateOn();
        break;
    case TQKitConversionList::Converting:
        setStatusBottomWithString(QString());
        setProgressIndicatorIndeterminateOff();
        break;
    case TQKitConversionList::Stopping:
        setStatusBottomWithString(u"Stopping"_s);
        setProgressIndicatorIndeterminateOn();
        // Once stopping, the Stop button goes away, since a second stop has nothing to do.
        stopButton_->hide();
        break;
    case TQKitConversionList::Finished:
        showFinishedState();
        break;
    default:
        break;
    }
}

QString TQCAppProgressWindowController::batchTitle(const TQKitSources& sources)
{
    if (sources.isEmpty())
        return u"Sonvale"_s;
    const TQKitSource& first = sources.first();
    const QUrl address(first.text());
    // A file source uses its file name, decoded from the path's bytes. An address uses the last
    // part of its path, or its host when the path ends in a slash. Anything still empty falls back
    // to the source's full text.
    QString name = first.isFile() ? QFileInfo(QFile::decodeName(first.path().bytes())).fileName()
                   : address.fileName().isEmpty() ? address.host()
                                                  : address.fileName();
    if (name.isEmpty())
        name = first.text();
    // With three sources whose first is "a.flac", the title is "a.flac and 2 more".
    return sources.size() == 1 ? name : u"%1 and %2 more"_s.arg(name).arg(sources.size() - 1);
}

void TQCAppProgressWindowController::updateTitle(const TQKitTitleRecord* record)
{
    // A record with neither a path nor a title changes nothing.
    if (!record || (record->path.empty() && record->title.empty()))
        return;
    QString title;
    QString path;
    // With flag set, the title falls back to the path and no file path is set. Otherwise the title
    // falls back to secondTitle, and the path becomes the window's file path.
    if (record->flag) {
        title = TQCAppTextFromKit(record->title.empty() ? record->path.c_str() : record->title.c_str());
    } else {
        title = TQCAppTextFromKit(record->title.empty() ? record->secondTitle.c_str() : record->title.c_str());
        path = TQCAppTextFromKit(record->path.c_str());
    }
    // The texts are built on the calling thread and always applied through a posted call; an empty
    // title or path leaves the current one as it is.
    TQKitPerformOnMainThread(this, [this, title, path] {
        if (!title.isEmpty())
            window_->setWindowTitle(title);
        if (!path.isEmpty())
            window_->setWindowFilePath(path);
    });
}

void TQCAppProgressWindowController::enableFinishedStateOnStatusTop()
{
    statusTop_->setAccessibleName(u"Link to converted files"_s);
    statusTop_->setAccessibleDescription(u"Click here to show converted files in the file manager"_s);
}

void TQCAppProgressWindowController::enableLyrebookLinkOnStatusBottom()
{
    // The bottom line's text is replaced by the link text, so the Finished line and its left-out
    // summary do not appear.
    srcFilesPanel_->setFinishedLayoutState();
    statusBottom_->setText(u"Edit Tags"_s);
    statusBottom_->setHyperLinkEnabled(true);
    statusBottom_->setAccessibleName(u"Link to Lyrebook"_s);
    statusBottom_->setAccessibleDescription(u"Click here to open converted files in Lyrebook"_s);
}

void TQCAppProgressWindowController::showSendToiTunesLink()
{
    srcFilesPanel_->setFinishedLayoutState();
    sendToiTunesLink_->setHyperLinkEnabled(true);
    sendToiTunesLink_->show();
}

void TQCAppProgressWindowController::showFinishedState()
{
    // The engine may report the finished state more than once; the summary is shown once.
    if (finishedStateShown_)
        return;
    // Restarts still queued by the capacity check are dropped before the summary.
    delayedCalls_.cancelAll();
    TQKitConversionList* list = list_.load();
    if (!list)
        return;
    // The flag is set only once a list exists, so a call made while there is no list does not
    // block a later summary.
    finishedStateShown_ = true;

    const auto n = static_cast<long long>(TQKitConversionListItemCount(list));
    const auto s = static_cast<long long>(TQKitConversionListSucceededCount(list));
    const bool exportable = TQCAppProgressWindowCompletionActions::hasExportableResult(list);
    TQTaskInfoRecord record;
    TQKitConversionListGetTaskInfo(list, &record);
    QString top;
    // Only a batch in which something converted is searched for an item that went without network
    // tags.
    const QString withoutNetworkTags = s >= 1 ? firstWithoutNetworkTags(list) : QString();
    if (!withoutNetworkTags.isEmpty()) {
        // The reason is longer than any window is wide: the headline says what it means, its tip
        // says why.
        top = u"%1 %2 of %3 %4, without tags from the network"_s.arg(QLatin1StringView(TQProductVerbConverted))
                  .arg(s)
                  .arg(n)
                  .arg(fileCountWord(n));
        statusTop_->setToolTip(
            u"%1\n\nThe converted files are in \"%2\"."_s.arg(withoutNetworkTags, outputDirectoryName()));
    } else if (s >= 1) {
        // With 3 of 4 converted, the line reads "<verb> 3 of 4 files to "Out""; the file word
        // follows the total, not the converted count.
        top = u"%1 %2 of %3 %4 to \"%5\""_s.arg(QLatin1StringView(TQProductVerbConverted))
                  .arg(s)
                  .arg(n)
                  .arg(fileCountWord(n), outputDirectoryName());
    } else if (TQKitConversionListIsStopped(list)) {
        // When nothing converted, a stopped list is reported before the skipped and failed cases.
        top = u"Conversion has been stopped"_s;
    } else if (everyItemSkipped(list)) {
        // With 5 items all skipped, it reads "Skipped 5 files already in "Out"".
        top = u"Skipped %1 %2 already in \"%3\""_s.arg(n).arg(fileCountWord(n), outputDirectoryName());
    } else {
        // With 1 item the line ends in "source file", and with 2 or more in "source files".
        top = u"Could not %1 source file%2"_s.arg(QString::fromLatin1(TQProductVerbConvert).toLower(),
                                                    n >= 2 ? u"s"_s : QString());
    }
    setStatusTopWithString(top);
    // Only a batch with at least one converted file gets the link's accessible texts.
    if (s != 0)
        enableFinishedStateOnStatusTop();
    progressIndicator_->hide();
    stopButton_->hide();

    // The bottom link is offered only for exportable results, and only where introductory tips are
    // enabled or the application is installed.
    if (exportable && TQLyrebookOffered() && (TQCAppProgressWindowIntroTips::enabled() || TQLyrebookIsInstalled())) {
        enableLyrebookLinkOnStatusBottom();
        introductoryMessageAboutLyrebookEnabled_ = true;
        showIntroductoryToolTips();
    } else {
        // Files of the source folders that were left out are counted here, and listed in the rows.
        const QString leftOut = TQCAppTextFromKit(TQKitConversionListLeftOutSummary(list).c_str());
        setStatusBottomWithString(leftOut.isEmpty() ? u"Finished"_s : u"Finished. %1"_s.arg(leftOut));
    }
    // The music link also needs a task whose format the music application accepts.
    if (exportable && TQKitMusicAvailable() && !TQCAppProgressWindowCompletionActions::isMusicIncompatible(record))
        showSendToiTunesLink();
    // Without the bar and the Stop button the links move up into their place.
    srcFilesPanel_->setFinishedLayoutState();
    // Hiding the bar and button moved listTop, so the details list's minimum height is computed
    // again.
    detailsList_->setMinimumHeight(srcFilesPanel_->listTop() + kBelowStatusLines);
    detailsList_->informConversionCompleted(list);
    // A batch stopped before it started gets neither the sound nor the automatic steps.
    if (stoppedBeforeStart_)
        return;
    playFinishingSound();
    // n > 0 is required, so an empty list with 0 of 0 converted does not count as all succeeded.
    runFinishingSteps(n > 0 && s == n);
}

void TQCAppProgressWindowController::playFinishingSound()
{
    TQKitConverter* converter = converter_.load();
    // There is no sound while TQKitConverterIsIdle reports the converter busy, while finishing
    // sounds are suppressed, or when the setting is off.
    if (!converter || !TQKitConverterIsIdle(converter) || TQKitFinishSoundSuppressed() != 0)
        return;
    TQGeneralSettingsRecord general;
    TQKitGeneralSettingsLoad(&general);
    if (general.playSound)
        TQKitPlayBundleSound(u"TQCAppProgressWindowController_Finished"_s);
}

void TQCAppProgressWindowController::runFinishingSteps(bool allSucceeded)
{
    TQGeneralSettingsRecord general;
    TQKitGeneralSettingsLoad(&general);
    TQTagSettingsRecord tags;
    TQKitTagSettingsLoad(&tags);
    // Settings are read again at each finish, so changes made during the batch apply.
    if (general.openFinderWithConvertedFiles)
        showSuccessfullyConvertedItemsInFinder();
    if (tags.launchLyrebook)
        showSuccessfullyConvertedItemsInLyrebookOrForceOpeningPage(false);
    // The window waits for the Lyrebook tip before closing by itself, but only where tips are
    // shown at all; otherwise the tip would never come and the window would never close.
    const bool tipPending = TQCAppProgressWindowIntroTips::enabled() && !introductoryToolTipAboutLyrebookShown();
    // The window closes by itself only without an open sheet, with the close setting on, with
    // every item converted and with no tip still to come; otherwise it is raised.
    if (!TQKitWindowHasSheet(window_.get()) && general.closeProgress && allSucceeded && !tipPending) {
        close();
        return;
    }
    window_->raise();
}

// ---- Completion commands

void TQCAppProgressWindowController::showSuccessfullyConvertedItemsInFinder()
{
    if (TQKitConversionList* list = list_.load())
        completionActions_->showInFileManager(list);
}

void TQCAppProgressWindowController::showSuccessfullyConvertedItemsInLyrebookOrForceOpeningPage(bool force)
{
    if (TQKitConversionList* list = list_.load())
        completionActions_->openInLyrebook(list, force);
}

void TQCAppProgressWindowController::sendSuccessfullyConvertedItemsToiTunes()
{
    TQKitConversionList* list = list_.load();
    // Nothing is exported unless access to the music application is granted first.
    if (!list || !TQKitMusicAccessRequest(window_.get(), TQKitMusicExportTitle()))
        return;
    // A completed export with the close option chosen closes this window through close(), which
    // also tells the delegate.
    completionActions_->sendToMusic(list, [this] { close(); });
}

bool TQCAppProgressWindowController::introductoryToolTipAboutLyrebookShown() const
{
    return TQKitIntroToolTipWasShown(u"ProgressWindowLyrebookLink"_s);
}

void TQCAppProgressWindowController::showIntroductoryToolTips()
{
    // A closed window shows no tips, even when activation or a status update asks for them.
    if (!closed_)
        TQCAppProgressWindowIntroTips::show(*this);
}

// ---- Tags of a Music import

bool TQCAppProgressWindowController::conversionTagsGetDefault(TQKitTagList*) { return false; }

// The override tags come from the music track-search dictionary given to the constructor.
bool TQCAppProgressWindowController::conversionTagsGetOverride(TQKitTagList* tags) { return conversionTagsGetTunes(tags); }

bool TQCAppProgressWindowController::conversionTagsGetTunes(TQKitTagList* tags)
{
    return TQCAppProgressWindowTunesTags(list_.load(), tunesTrackSearchDict_, tags);
}

// ---- The list callback

int TQProgressWindowListCallback(uint32_t type, void* data, void* context)
{
    auto* controller = static_cast<TQCAppProgressWindowController*>(context);
    // A return of 0 is used only for a missing controller or list; every other path returns 1.
    if (!controller || !controller->list())
        return 0;
    const auto textOf = [data] { return TQCAppTextFromKit(static_cast<const char*>(data)); };
    // Throttled messages pass only while suppressCounter() is a multiple of 5, such as 0, 5 or 10.
    const auto throttled = [controller] { return controller->suppressCounter() % 5 == 0; };
    switch (type) {
    case 0:
        // A null data pointer reads as 0 here and in the other numeric cases.
        controller->renderCurrentListProgress(data ? *static_cast<const double*>(data) : 0.0);
        break;
    case 1:
        // This product converts every file it is given.
        return 1;
    case 2:
    case 3:
        controller->renderCurrentListStatus(data ? *static_cast<const int32_t*>(data) : 0);
        break;
    case 4:
        controller->renderCurrentStatusTop();
        break;
    case 6:
        controller->setProgressIndicatorValue(data ? *static_cast<const double*>(data) : 0.0);
        break;
    case 7:
        controller->setProgressIndicatorIndeterminateOn();
        break;
    case 8:
        controller->setProgressIndicatorIndeterminateOff();
        break;
    case 9:
        controller->setStatusTopWithStringNoCheck(textOf());
        break;
    case 10:
        controller->setStatusBottomWithString(textOf());
        break;
    case 11:
        if (throttled()) {
            // The byte count arrives as a double and is turned into a whole count before
            // formatting.
            const uint64_t bytes = TQKitByteCountFromDouble(data ? *static_cast<const double*>(data) : 0.0);
            controller->setStatusBottomWithString(u"Downloading - %1"_s.arg(TQKitFormatByteSize(bytes)));
        }
        break;
    case 12:
        if (throttled()) {
            controller->setStatusBottomWithString(
                u"Calculating size - %1"_s.arg(TQKitFormatByteSize(TQKitConversionListTotalBytes(controller->list()))));
        }
        break;
    case 13:
        if (throttled()) {
            // An empty server name leaves the bottom line unchanged.
            const QString server = textOf();
            if (!server.isEmpty())
                controller->setStatusBottomWithString(u"Connecting to %1"_s.arg(server));
        }
        break;
    case 14:
        controller->setStatusBottomWithString(u"Waiting"_s);
        break;
    case 15:
        // A null record is ignored inside updateTitle.
        controller->updateTitle(static_cast<const TQKitTitleRecord*>(data));
        break;
    case 16:
        // The engine reads the answer from the list itself: replaced or left as it came.
        controller->conversionTagsGetDefault(static_cast<TQKitTagList*>(data));
        break;
    case 17:
        controller->conversionTagsGetOverride(static_cast<TQKitTagList*>(data));
        break;
    case 18:
        controller->reloadItems();
        break;
    default:
        break;
    }
    return 1;
}
