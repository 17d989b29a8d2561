/*
 * Keeps the application's single preferences dialog controller in file-level pointers and routes
 * every show, page choice, delegate, close and reset-menu request to it. dialog() creates the
 * controller on first need and hands it the stored delegate, so a delegate set before any show
 * still reaches it; TQPreferencesDialogSetDelegate also updates a controller that already exists.
 * TQPreferencesDialogClose deletes the controller and clears the pointer, so the next show builds
 * a fresh one. Every page-showing call ends in TQPreferencesDialogShow, which posts the usage
 * event.
 */
#include "app/preferences/TQPreferencesDialogEntryPoints.h"

#include "app/preferences/TQPreferencesDialogController.h"
#include "app/preferences/TQPreferencesDialogCreate.h"
#include "app/preferences/TQPreferencesViewController.h"
#include "lifecycle/TQAnalytics.h"
#include "platform/tqkit-ui/TQKitMainThread.h"

#include <QAction>
#include <QCoreApplication>
#include <QString>
#include <QWidget>

namespace {

// Null until the first show request, and null again after a close. TQPreferencesDialogGetWindow
// and the delegate setter test it instead of creating a controller.
TQPreferencesDialogController* sharedDialog = nullptr;
// Kept across closes so that each newly created controller gets the same delegate.
TQPreferencesDialogDelegate* storedDelegate = nullptr;
// The reset item's current connection, held so that the next aim can disconnect it first.
QMetaObject::Connection resetItemAim;

TQPreferencesDialogController* dialog()
{
    if (!sharedDialog) {
        sharedDialog = TQPreferencesDialogCreate();
        if (storedDelegate)
            sharedDialog->setDelegate(storedDelegate);
    }
    return sharedDialog;
}

} // namespace

void TQPreferencesDialogShow()
{
    dialog()->showWindow();
    TQAnalyticsPostEvent("ae_cnv_preferences");
}

void TQPreferencesDialogShowPageAtIndex(int index, const QString& subPage)
{
    TQPreferencesDialogController* shown = dialog();
    // The range comes from the controller's own page list. An index of -1, or one equal to the
    // page count, just shows the current page, and a null selected page skips the sub-page.
    if (index >= 0 && index < shown->viewControllers().size()) {
        shown->selectControllerAtIndex(index);
        if (!subPage.isEmpty()) {
            if (TQPreferencesViewController* page = shown->selectedViewController())
                page->selectSubPage(subPage);
        }
    }
    TQPreferencesDialogShow();
}

void TQPreferencesDialogShowPageWithLabel(const QString& label, const QString& subPage)
{
    const QList<TQPreferencesViewController*>& pages = dialog()->viewControllers();
    // Null entries are skipped and the first matching label wins, so "general" finds a page
    // labelled "General". The match goes through TQPreferencesDialogShowPageAtIndex, which also
    // shows the window.
    for (qsizetype index = 0; index < pages.size(); ++index) {
        if (pages[index] && pages[index]->toolbarItemLabel().compare(label, Qt::CaseInsensitive) == 0) {
            TQPreferencesDialogShowPageAtIndex(static_cast<int>(index), subPage);
            return;
        }
    }
    TQPreferencesDialogShow();
}

void TQPreferencesDialogShowOnMainThread()
{
    // On the main thread the show runs at once; on any other thread it is queued with the
    // application object as context.
    if (TQKitIsMainThread())
        TQPreferencesDialogShow();
    else
        TQKitPerformOnMainThread(QCoreApplication::instance(), [] { TQPreferencesDialogShow(); });
}

void TQPreferencesDialogShowPageWithLabelOnMainThread(const QString& label, const QString& subPage)
{
    // The lambda copies label and subPage, so the strings stay valid after the caller returns.
    if (TQKitIsMainThread())
        TQPreferencesDialogShowPageWithLabel(label, subPage);
    else
        TQKitPerformOnMainThread(QCoreApplication::instance(),
                                 [label, subPage] { TQPreferencesDialogShowPageWithLabel(label, subPage); });
}

void TQPreferencesDialogSetDelegate(TQPreferencesDialogDelegate* delegate)
{
    storedDelegate = delegate;
    if (sharedDialog)
        sharedDialog->setDelegate(delegate);
}

void TQPreferencesDialogClose()
{
    if (!sharedDialog)
        return;
    // The window is closed before the controller is deleted, and the pointer is cleared so that
    // later calls create a new one.
    sharedDialog->closeWindow();
    delete sharedDialog;
    sharedDialog = nullptr;
}

void TQPreferencesDialogCloseForGood()
{
    // The stored visibility is cleared first, so TQPreferencesDialogReopenIfLastVisible finds it
    // false.
    TQPreferencesDialogController::setLastVisibilityStatus(false);
    TQPreferencesDialogClose();
}

void TQPreferencesDialogReopenIfLastVisible()
{
    if (TQPreferencesDialogController::lastVisibilityStatus())
        TQPreferencesDialogShowOnMainThread();
}

QWidget* TQPreferencesDialogGetWindow() { return sharedDialog ? sharedDialog->window() : nullptr; }

bool TQPreferencesDialogAimResetItem(QAction* item)
{
    // Disconnecting first means that a false return leaves the item connected to nothing.
    QObject::disconnect(resetItemAim);
    // The menu bar is the main window's, so the dialog is never the active window while its menu
    // is open: the reset aims at the open dialog.
    TQPreferencesDialogController* dialog = TQPreferencesDialogController::findViewController();
    if (!item || !dialog || !dialog->window()->isVisible() || !dialog->respondsToResetPreferences())
        return false;
    // Because the dialog is the context object, Qt drops this connection when the dialog is
    // destroyed.
    resetItemAim = QObject::connect(item, &QAction::triggered, dialog, [dialog] { dialog->resetPreferences(); });
    return true;
}
