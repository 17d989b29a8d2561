/*
 * Installs itself as a filter on every event of the application, so each Hide passes through
 * eventFilter. Hiding a top-level window that is not a popup or tool tip queues one check. That
 * check asks TQKitForEachWindow whether it visits any window and, when it visits none, calls the
 * callback. Queuing the check lets a window that is hidden and shown again in the same event-loop
 * turn count as still shown.
 */
#include "platform/tqkit-ui/TQKitLastWindowWatcher.h"

#include "platform/tqkit-ui/TQKitWindowServices.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

TQKitLastWindowWatcher::TQKitLastWindowWatcher(std::function<void()> lastWindowGone, QObject* parent)
    : QObject(parent), lastWindowGone_(std::move(lastWindowGone))
{
    qApp->installEventFilter(this);
}

TQKitLastWindowWatcher::~TQKitLastWindowWatcher()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TQKitLastWindowWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip)
            checkLater();
    }
    return QObject::eventFilter(watched, event);
}

void TQKitLastWindowWatcher::checkLater()
{
    // Several hides in one turn share a single queued check.
    if (checkPending_)
        return;
    checkPending_ = true;
    QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
}

void TQKitLastWindowWatcher::check()
{
    checkPending_ = false;
    bool anyShown = false;
    TQKitForEachWindow([&anyShown](QWidget*) { anyShown = true; });
    if (!anyShown && lastWindowGone_)
        lastWindowGone_();
}
