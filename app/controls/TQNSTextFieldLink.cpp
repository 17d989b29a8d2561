/*
 * Builds the link label on top of QLabel. restyle works out the underline, pointer and text colour
 * from the link state, and runs whenever the text, enabled state, plain colour or link flag
 * changes. Mouse presses and double clicks drive clicked() and doubleClicked() through one named
 * delayed call, so a later event can cancel a pending click. Painting and the tool tip both test
 * isTruncated, so eliding and the whole-text tip switch on together. Hover mode turns the link on
 * and off from enter, leave and context-menu events.
 */
#include "app/controls/TQNSTextFieldLink.h"

#include "platform/tqkit-ui/TQKitMainThread.h"

#include <QEvent>
#include <QHelpEvent>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Truncating to 32 bits wraps about every 49.7 days; callers compare only differences, which
// unsigned subtraction keeps right across the wrap.
uint32_t wallClockMilliseconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

TQNSTextFieldLink::TQNSTextFieldLink(const QString& text, QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    QLabel::setText(text);
    restyle();
}

void TQNSTextFieldLink::setText(const QString& text)
{
    // Called from another thread, it re-posts itself to the main thread with a copy of the text
    // and returns at once; the label changes later.
    if (!TQKitIsMainThread()) {
        TQKitPerformOnMainThread(this, [this, text] { setText(text); });
        return;
    }
    QLabel::setText(text);
    restyle();
}

void TQNSTextFieldLink::setHyperLinkEnabled(bool enabled)
{
    enabled_ = enabled;
    restyle();
}

void TQNSTextFieldLink::setHyperLinkEnabledOnMouseOverOnly(bool enabled) { mouseOverOnly_ = enabled; }

void TQNSTextFieldLink::setPlainTextColor(const QColor& color)
{
    if (plainColor_ == color)
        return;
    plainColor_ = color;
    restyle();
}

bool TQNSTextFieldLink::isTruncated() const
{
    // A single-line measure against the contents rect (margins excluded); an empty text is never
    // truncated.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QString TQNSTextFieldLink::toolTipText() const
{
    if (!isTruncated())
        return toolTip();
    return toolTip().isEmpty() ? text() : text() + u"\n\n"_s + toolTip();
}

// Width 0 lets layouts squeeze the label below its text width; paintEvent then elides.
QSize TQNSTextFieldLink::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TQNSTextFieldLink::paintEvent(QPaintEvent* event)
{
    if (!isTruncated()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    // E.g. for 80 px of room, a 200 px text is cut to what fits plus "…" at its right end.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

bool TQNSTextFieldLink::event(QEvent* event)
{
    // The menu takes the mouse: no leave event comes when the pointer ends up elsewhere.
    if (event->type() == QEvent::ContextMenu && mouseOverOnly_)
        setHyperLinkEnabled(false);
    if (event->type() == QEvent::ToolTip && isTruncated()) {
        // Returning true stops QLabel from showing its own tip over this one.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), toolTipText(), this);
        return true;
    }
    return QLabel::event(event);
}

void TQNSTextFieldLink::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !hyperLinkEnabled() || text().isEmpty())
        return;
    const uint32_t now = wallClockMilliseconds();
    // Every taken click restarts the interval because the stamp is updated before the test. With
    // the 1000 ms default: clicks at 0, 600 and 1400 ms give elapsed values of 600 and 800, so
    // only the first is taken; a click at 2500 ms is taken again.
    const uint32_t elapsed = now - lastClickTimeStamp_;
    lastClickTimeStamp_ = now;
    if (elapsed < static_cast<uint32_t>(clickDelay_.count()))
        return;
    // A quick second press replaces the pending click rather than queuing a second one.
    delayedCalls_.cancel(u"clicked"_s);
    // With double clicks on, the click waits a full double-click interval, so a second press
    // arriving as a double-click event can still cancel it.
    const auto delay = doubleClickEnabled_ ? std::chrono::milliseconds(QApplication::doubleClickInterval()) : 200ms;
    delayedCalls_.perform(delay, [this] { Q_EMIT clicked(); }, u"clicked"_s);
}

void TQNSTextFieldLink::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!doubleClickEnabled_ || event->button() != Qt::LeftButton || !hyperLinkEnabled() || text().isEmpty()) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    // Cancels the click scheduled by the first press of the pair, so only doubleClicked() is
    // emitted.
    delayedCalls_.cancel(u"clicked"_s);
    Q_EMIT doubleClicked();
}

void TQNSTextFieldLink::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    if (mouseOverOnly_ && isEnabled() && !text().isEmpty())
        setHyperLinkEnabled(true);
}

void TQNSTextFieldLink::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (mouseOverOnly_ && isEnabled() && !text().isEmpty())
        setHyperLinkEnabled(false);
}

void TQNSTextFieldLink::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // restyle's own setPalette raises a PaletteChange; the restyling_ flag keeps that change from
    // looping back here.
    if (event->type() == QEvent::EnabledChange || (event->type() == QEvent::PaletteChange && !restyling_))
        restyle();
}

void TQNSTextFieldLink::restyle()
{
    const bool linkLook = hyperLinkEnabled();
    QFont f = font();
    f.setUnderline(linkLook);
    setFont(f);
    if (linkLook && !text().isEmpty())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();

    // Set before setPalette so that the PaletteChange it sends synchronously is seen as our own.
    restyling_ = true;
    if (!linkLook && !plainColor_.isValid()) {
        setPalette(QPalette()); // inherit the window's text colour
    } else {
        // The link colour is the parent's Link role, so the label follows the window's theme, not
        // its own palette.
        QPalette p = parentWidget() ? parentWidget()->palette() : QPalette();
        p.setColor(QPalette::WindowText, linkLook ? p.color(QPalette::Link) : plainColor_);
        setPalette(p);
    }
    restyling_ = false;
}
