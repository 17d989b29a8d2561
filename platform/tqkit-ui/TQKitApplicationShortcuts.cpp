#include "platform/tqkit-ui/TQKitApplicationShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

// Hands the shared items to each window as it is shown. One for the application, made on first
// use and owned by the application object.
class WindowShortcutSharing final : public QObject {
public:
    static WindowShortcutSharing* instance()
    {
        static QPointer<WindowShortcutSharing> sharing;
        if (!sharing && qApp) {
            sharing = new WindowShortcutSharing(qApp);
            qApp->installEventFilter(sharing);
        }
        return sharing;
    }

    void add(const QList<QAction*>& items)
    {
        for (QAction* item : items)
            items_.emplace_back(item);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                share(window);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                share(widget);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    using QObject::QObject;

    // A menu would list the items, and a pop-up or a modal window must not take them.
    static bool takesShortcuts(const QWidget* window)
    {
        const Qt::WindowType type = window->windowType();
        return !qobject_cast<const QMenu*>(window) && type != Qt::Popup && type != Qt::ToolTip &&
               type != Qt::SplashScreen && window->windowModality() == Qt::NonModal;
    }

    void share(QWidget* window)
    {
        if (!takesShortcuts(window))
            return;
        std::erase_if(items_, [](const QPointer<QAction>& item) { return !item; });
        for (const QPointer<QAction>& item : items_)
            window->addAction(item); // a window holds an item once, however often it is shown
    }

    std::vector<QPointer<QAction>> items_;
};

} // namespace

void TQKitShareShortcutsWithEveryWindow(const QList<QAction*>& items)
{
    if (WindowShortcutSharing* sharing = WindowShortcutSharing::instance())
        sharing->add(items);
}
