/*
 * Sizes the progress window so that its table shows as a details list below the status lines. The
 * window's minimum height is the collapsed state, and expanding grows it to maxSize_.height().
 * init() derives that cap from the screen; enable(), which needs a list, shrinks it to fit the
 * rows. informConversionCompleted() opens the list when not every item succeeded. The toggle
 * button, a few settings (window size, open-initially, intro shown) and a debounced resize handler
 * keep the arrow, the stored size and the table scroll in step with the window.
 */
#include "app/progress-window/TQCAppProgressWindowDetailsList.h"

#include "app/progress-window/TQCAppProgressWindowTableView.h"
#include "engine/TQKitConversionList.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit/TQKitSettings.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr char kSection[] = "TQCSetting";
constexpr char kWidthKey[] = "ProgressWindowSizeWidth";
constexpr char kHeightKey[] = "ProgressWindowSizeHeight";
constexpr char kExpandKey[] = "DetailsListExpandInitially";
constexpr char kIntroKey[] = "DetailsListIntroductoryPopoverShown";
constexpr std::chrono::milliseconds kResizePause{100};
constexpr std::chrono::milliseconds kTipsDelay{150};

// Settings are stored as text: an absent or empty value gives fallback, and text that does not
// start with digits gives 0 from strtol.
int storedNumber(const char* key, int fallback)
{
    const std::string text = TQKitSettingReadText(kSection, key, "");
    return text.empty() ? fallback : static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

TQCAppProgressWindowDetailsList::TQCAppProgressWindowDetailsList(QWidget* window, TQCAppProgressWindowTableView* table,
                                                                 QToolButton* button, std::function<void()> showTips)
    : window_(window), table_(table), button_(button), showTips_(std::move(showTips))
{
    QObject::connect(button_, &QToolButton::clicked, button_, [this] { action(); });
}

void TQCAppProgressWindowDetailsList::init()
{
    // The tallest the open list may make the window: the screen's height, as no window exceeds it.
    const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    // Without any screen, the screen imposes no height cap.
    const int screenHeight = screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX;
    // The screen height is raised to at least the minimum height, so the cap never falls below the
    // collapsed window.
    maxSize_ = QSize(window_->maximumWidth(), std::min(window_->maximumHeight(), std::max(screenHeight, window_->minimumHeight())));
    // Until a list is enabled the maximum height equals the minimum, so the window cannot be
    // dragged open.
    window_->setMaximumSize(maxSize_.width(), window_->minimumHeight());
    const QSize stored = restoreSize();
    // Only the stored width is applied, clamped to the allowed widths, and the window always
    // starts collapsed; a stored width of 300 with a minimum of 420 gives 420.
    const int width = std::clamp(stored.width(), window_->minimumWidth(), std::max(window_->minimumWidth(), maxSize_.width()));
    window_->resize(width, window_->minimumHeight());
    updateButton();
}

void TQCAppProgressWindowDetailsList::enable(TQKitConversionList* list)
{
    table_->setListHandle(list);
    // Every row, the header and the frame, below the status lines.
    const int rows = static_cast<int>(std::min<size_t>(TQKitConversionListItemCount(list), 100000));
    // For example, a minimum height of 120 and 10 rows of 20 px give 120 + 12 * 20 + 2 = 362; the
    // two extra rows cover the header and the frame.
    const int needed = window_->minimumHeight() + (rows + 2) * table_->verticalHeader()->defaultSectionSize() + 2;
    maxSize_.setHeight(std::max(window_->minimumHeight(), std::min(maxSize_.height(), needed)));
    window_->setMaximumSize(maxSize_);
    // The first resize to an open height then scrolls the table to the top.
    tableViewAdjustVertOffset_ = true;
    updateButton();
    if (expandInitially())
        expand();
    delayedCalls_.perform(kTipsDelay, [this] {
        if (showTips_)
            showTips_();
    });
}

void TQCAppProgressWindowDetailsList::informConversionCompleted(TQKitConversionList* list)
{
    if (!list)
        return;
    table_->fitStatusColumnToTexts();
    // When every item succeeded, or the list is already open, there is nothing to show; otherwise
    // the table is resorted by status, descending, and opened.
    if (TQKitConversionListSucceededCount(list) >= TQKitConversionListItemCount(list) || isExpanded())
        return;
    table_->resortByStatusDescAndReload();
    expand();
}

void TQCAppProgressWindowDetailsList::setMinimumHeight(int height)
{
    const int change = height - window_->minimumHeight();
    if (change == 0)
        return;
    const bool open = isExpanded();
    const bool capped = window_->maximumHeight() <= window_->minimumHeight();
    // The cap moves with the minimum: changing the minimum from 120 to 140 with a cap of 362 gives
    // 382.
    maxSize_.setHeight(std::max(height, maxSize_.height() + change));
    window_->setMinimumHeight(height);
    // A window whose maximum was pinned to its minimum (no list yet) stays pinned at the new
    // height.
    window_->setMaximumHeight(capped ? height : maxSize_.height());
    if (!open)
        window_->resize(window_->width(), height);
    updateButton();
}

void TQCAppProgressWindowDetailsList::expand()
{
    tableViewAdjustVertOffset_ = true;
    setWindowSize(expandedSize());
    updateButton();
}

void TQCAppProgressWindowDetailsList::collapse()
{
    setWindowSize(collapsedSize());
    updateButton();
}

QSize TQCAppProgressWindowDetailsList::expandedSize() const { return QSize(window_->width(), maxSize_.height()); }

QSize TQCAppProgressWindowDetailsList::collapsedSize() const
{
    return QSize(window_->width(), window_->minimumHeight());
}

void TQCAppProgressWindowDetailsList::setWindowSize(const QSize& size)
{
    // Qt keeps a window's top-left corner when it resizes it, so the list grows downwards: down to
    // the bottom of the screen, past which a window manager would push the window up over the main
    // window it was placed beside or below. A window placed above the one it belongs to keeps its
    // bottom instead, and grows upwards to the top of the screen.
    QSize fitted = size;
    const QScreen* screen = window_->screen();
    // Hidden or screenless windows are resized without fitting to the screen.
    if (!screen || !window_->isVisible())
        return window_->resize(fitted);
    const QRect area = screen->availableGeometry();
    const QRect frame = window_->frameGeometry();
    const int frameAbove = window_->geometry().top() - frame.top();
    const int frameBelow = frame.bottom() - window_->geometry().bottom();
    const QRect below = belongsTo_ ? belongsTo_() : QRect();
    // above is true when the frame ends above the anchor rectangle and overlaps it horizontally.
    const bool above = below.isValid() && frame.bottom() < below.top() && frame.right() >= below.left() &&
                       frame.left() <= below.right();
    const int lowest = above ? window_->geometry().bottom() : area.bottom() - frameBelow;
    const int highest = above ? area.top() + frameAbove : window_->geometry().top();
    // The requested height is limited to the room between highest and lowest: asking for 600 with
    // 450 px free gives 450, but never less than the minimum height.
    fitted.setHeight(std::max(window_->minimumHeight(), std::min(size.height(), lowest - highest + 1)));
    window_->resize(fitted);
    if (above)
        window_->move(frame.left(), lowest - fitted.height() + 1 - frameAbove);
}

bool TQCAppProgressWindowDetailsList::isExpanded() const
{
    // The window counts as open only when its height differs from the collapsed height by at least
    // kOpenThreshold; a few pixels of difference still count as closed.
    return std::abs(window_->height() - window_->minimumHeight()) >= kOpenThreshold;
}

void TQCAppProgressWindowDetailsList::action()
{
    // No toggling while a sheet is attached.
    if (TQKitWindowHasSheet(window_))
        return;
    // Without a list handle the button can only collapse the window.
    if (table_->hasListHandle() && !isExpanded()) {
        expand();
        setExpandInitially(true);
    } else {
        collapse();
        setExpandInitially(false);
    }
    TQKitSettingWriteText(kSection, kIntroKey, "1");
}

void TQCAppProgressWindowDetailsList::windowDidResize()
{
    // Each resize cancels the pending call of the same name, so the work runs once, 100 ms after
    // the last resize.
    delayedCalls_.cancel(u"resize"_s);
    delayedCalls_.perform(kResizePause, [this] { windowDidResizeImpl(); }, u"resize"_s);
}

void TQCAppProgressWindowDetailsList::windowDidResizeImpl()
{
    updateButton();
    TQKitSettingWriteInt(kSection, kWidthKey, window_->width());
    TQKitSettingWriteInt(kSection, kHeightKey, window_->height());
    if (!table_->hasListHandle())
        return;
    // The first open after being collapsed scrolls to the top; collapsing arms the flag again.
    if (tableViewAdjustVertOffset_ && window_->height() > window_->minimumHeight()) {
        tableViewAdjustVertOffset_ = false;
        table_->scrollToTop();
    } else if (window_->height() <= window_->minimumHeight()) {
        tableViewAdjustVertOffset_ = true;
    }
}

void TQCAppProgressWindowDetailsList::updateButton()
{
    button_->setEnabled(table_->hasListHandle());
    const bool open = isExpanded();
    button_->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
    button_->setToolTip(open ? u"Hide details"_s : u"Show details"_s);
}

bool TQCAppProgressWindowDetailsList::expandInitially()
{
    const std::string text = TQKitSettingReadText(kSection, kExpandKey, "");
    // A missing setting means open initially; only a numeric zero turns it off.
    return text.empty() || std::strtol(text.c_str(), nullptr, 10) != 0;
}

void TQCAppProgressWindowDetailsList::setExpandInitially(bool expand)
{
    TQKitSettingWriteText(kSection, kExpandKey, expand ? "1" : "0");
}

QSize TQCAppProgressWindowDetailsList::restoreSize() const
{
    return QSize(storedNumber(kWidthKey, window_->minimumWidth()), storedNumber(kHeightKey, window_->minimumHeight()));
}
