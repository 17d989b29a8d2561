/*
 * Keeps at most one window-modal dialog for each top-level window. of() finds or creates a
 * TQKitWindowSheet as a direct child of that window, and attach() hands it the dialog. When the
 * dialog finishes, the sheet clears itself and emits sheetEnded. The free functions only look up
 * an existing registry, so asking about a window never creates one.
 */
#include "platform/tqkit-ui/TQKitWindowSheet.h"

#include <QDialog>
#include <QWidget>

namespace {

TQKitWindowSheet* existingRegistry(QWidget* window)
{
    // The registry is a direct child of the top-level window, so a widget inside that window finds
    // its window's registry.
    return window ? window->window()->findChild<TQKitWindowSheet*>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace

TQKitWindowSheet::TQKitWindowSheet(QWidget* window) : QObject(window), window_(window) {}

TQKitWindowSheet* TQKitWindowSheet::of(QWidget* window)
{
    if (!window)
        return nullptr;
    if (TQKitWindowSheet* registry = existingRegistry(window))
        return registry;
    return new TQKitWindowSheet(window->window());
}

bool TQKitWindowSheet::attach(QDialog* sheet)
{
    // A second attach fails while hasSheet() still answers true.
    if (!sheet || hasSheet())
        return false;
    if (sheet->parentWidget() != window_)
        sheet->setParent(window_, sheet->windowFlags() | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    // The question belongs to its window: that window comes forward with it, above newer ones.
    if (window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
    }
    sheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet](int returnCode) {
        // A finished signal from a dialog that is no longer the current sheet is ignored, so it
        // cannot clear a newer one.
        if (sheet_ != sheet)
            return;
        sheet_ = nullptr;
        Q_EMIT sheetEnded(returnCode);
    });
    return true;
}

void TQKitWindowSheet::endSheet(int returnCode)
{
    if (sheet_)
        sheet_->done(returnCode);
}

bool TQKitWindowHasSheet(QWidget* window)
{
    const TQKitWindowSheet* registry = existingRegistry(window);
    return registry && registry->hasSheet();
}

void TQKitWindowEndSheet(QWidget* window, int returnCode)
{
    if (TQKitWindowSheet* registry = existingRegistry(window))
        registry->endSheet(returnCode);
}
