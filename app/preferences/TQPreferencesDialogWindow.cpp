/*
 * A main window for the preferences dialog that never closes itself. The title bar's close, the
 * platform Close shortcut and a bare Escape all call the single callback passed to the
 * constructor, and the owner of that callback decides what happens.
 */
#include "app/preferences/TQPreferencesDialogWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcut>

using namespace Qt::StringLiterals;

TQPreferencesDialogWindow::TQPreferencesDialogWindow(std::function<void()> closeButtonAction)
    : closeButtonAction_(std::move(closeButtonAction))
{
    setObjectName(u"preferencesDialog"_s);
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, [this] { closeButtonAction_(); });
}

void TQPreferencesDialogWindow::closeEvent(QCloseEvent* event)
{
    // The controller hides the window itself once the shown page has saved.
    event->ignore();
    closeButtonAction_();
}

void TQPreferencesDialogWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape with any modifier held goes on to QMainWindow like any other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeButtonAction_();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
