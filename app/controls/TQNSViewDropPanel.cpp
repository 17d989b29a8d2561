/*
 * Routes Qt's drag events into the panel's own drag steps, which ask the delegate through the free
 * helper functions. Entering asks whether at least one item parses and switches to the highlight
 * colour. Leaving and dropping switch back to the background colour, and a drop hands every parsed
 * item to the delegate. Mouse release and double click go straight to the delegate. The colours
 * are painted only while dragging is on.
 */
#include "app/controls/TQNSViewDropPanel.h"

#include "app/controls/TQNSViewDropPanelDelegate.h"
#include "platform/tqkit/TQKitPaths.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPalette>

TQNSViewDropPanel::TQNSViewDropPanel(QWidget* parent) : QWidget(parent) {}

void TQNSViewDropPanel::setDelegate(TQNSViewDropPanelDelegate* delegate)
{
    delegate_ = delegate;
    setDraggingEnabled(delegate != nullptr);
}

void TQNSViewDropPanel::setDraggingEnabled(bool enabled)
{
    // Colours are filled in only on the off-to-on change, and only those not set yet, so a
    // caller's colours survive; the defaults come from the palette at that moment.
    if (enabled && !draggingEnabled_) {
        setAcceptDrops(true);
        if (!backgroundColor_.isValid())
            backgroundColor_ = palette().color(QPalette::Window);
        if (!backgroundHighlightColor_.isValid())
            backgroundHighlightColor_ = palette().color(QPalette::Inactive, QPalette::Highlight);
        setCurrentPanelColor(backgroundColor_);
    }
    // Turning off keeps accepting Qt's drag events; every drag step tests the flag.
    draggingEnabled_ = enabled;
    update();
}

void TQNSViewDropPanel::setCurrentPanelColor(const QColor& color)
{
    if (!color.isValid())
        return;
    currentPanelColor_ = color;
    update();
}

void TQNSViewDropPanel::setBackgroundColor(const QColor& color)
{
    if (!color.isValid())
        return;
    backgroundColor_ = color;
    setCurrentPanelColor(color);
}

// Not checked for validity: an invalid colour makes setCurrentPanelColor ignore it on drag enter,
// so the background stays and there is no highlight.
void TQNSViewDropPanel::setBackgroundHighlightColor(const QColor& color) { backgroundHighlightColor_ = color; }

bool TQNSViewDropPanel::draggingEntered(const QMimeData* data)
{
    if (!draggingEnabled_ || !TQDropPanelCanAccept(this, data))
        return false;
    setCurrentPanelColor(backgroundHighlightColor_);
    return true;
}

void TQNSViewDropPanel::draggingExited() { setCurrentPanelColor(backgroundColor_); }

bool TQNSViewDropPanel::performDragOperation(const QMimeData* data)
{
    if (!draggingEnabled_)
        return false;
    // maxCount 0 asks the delegate for every item, unlike the single-item test on enter.
    const TQKitSources items = TQDropPanelParsePasteboard(this, data, 0);
    return !items.isEmpty() && TQDropPanelFinishDrag(this, items, data);
}

void TQNSViewDropPanel::paintEvent(QPaintEvent* event)
{
    if (currentPanelColor_.isValid() && draggingEnabled_) {
        QPainter painter(this);
        painter.fillRect(event->rect(), currentPanelColor_);
    }
}

void TQNSViewDropPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Only release and double click reach the delegate; a press alone does nothing here.
    if (delegate_)
        delegate_->dropPanelOnEvent(this, event);
}

void TQNSViewDropPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (delegate_)
        delegate_->dropPanelOnEvent(this, event);
}

void TQNSViewDropPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // Ignoring the enter means Qt sends no drop for this drag.
    if (draggingEntered(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQNSViewDropPanel::dragLeaveEvent(QDragLeaveEvent*) { draggingExited(); }

void TQNSViewDropPanel::dropEvent(QDropEvent* event)
{
    // The highlight is reset before the delegate works on the items, so it is gone even if the
    // delegate takes long.
    draggingExited();
    if (performDragOperation(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

TQKitSources TQDropPanelParsePasteboard(TQNSViewDropPanel* panel, const QMimeData* pasteboard, int maxCount)
{
    if (!panel || !panel->delegate())
        return {};
    return panel->delegate()->dropPanelParsePasteboardMaxCount(panel, pasteboard, maxCount);
}

bool TQDropPanelFinishDrag(TQNSViewDropPanel* panel, const TQKitSources& items, const QMimeData* pasteboard)
{
    if (items.isEmpty() || !panel || !panel->delegate())
        return false;
    panel->delegate()->dropPanelDragFinishedWithFilesPasteboard(panel, items, pasteboard);
    return true;
}

bool TQDropPanelCanAccept(TQNSViewDropPanel* panel, const QMimeData* pasteboard)
{
    return !TQDropPanelParsePasteboard(panel, pasteboard, 1).isEmpty();
}

TQKitFilePath TQDropPanelSingleFolder(TQNSViewDropPanel* panel, const QMimeData* pasteboard)
{
    // Asks for up to three rather than one: per the delegate's contract, 1 only tells whether any
    // item exists, while a cap above 1 lets a second item show up and be refused.
    const TQKitSources items = TQDropPanelParsePasteboard(panel, pasteboard, 3);
    // Rejected when there is not exactly one item or when that one is not of folder kind.
    if (items.size() != 1 || items.first().path().kind() != kTQKitPathFolder)
        return {};
    return items.first().path();
}
