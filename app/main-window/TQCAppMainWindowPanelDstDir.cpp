/*
 * Accepts a drop only while dragging is enabled and TQDropPanelSingleFolder yields a folder;
 * entering then highlights the panel, and the drop hands that folder to TQDropPanelFinishDrag as a
 * file source.
 */
#include "app/main-window/TQCAppMainWindowPanelDstDir.h"

bool TQCAppMainWindowPanelDstDir::draggingEntered(const QMimeData* data)
{
    if (!draggingEnabled() || TQDropPanelSingleFolder(this, data).isEmpty())
        return false;
    setCurrentPanelColor(backgroundHighlightColor());
    return true;
}

bool TQCAppMainWindowPanelDstDir::performDragOperation(const QMimeData* data)
{
    if (!draggingEnabled())
        return false;
    const TQKitFilePath folder = TQDropPanelSingleFolder(this, data);
    return !folder.isEmpty() && TQDropPanelFinishDrag(this, {TQKitSource::file(folder)}, data);
}
