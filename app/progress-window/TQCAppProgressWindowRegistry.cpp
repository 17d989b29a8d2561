/*
 * Holds the open progress window controllers and takes them down. remove and closeAll detach the
 * conversion list, end any sheet and delete the controller later through the event loop; the
 * destructor deletes at once. std::exchange empties the list before each loop, so code run during
 * teardown finds the registry already empty.
 */
#include "app/progress-window/TQCAppProgressWindowRegistry.h"

#include "app/progress-window/TQCAppProgressWindowController.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConverter.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"

#include <utility>

TQCAppProgressWindowRegistry::~TQCAppProgressWindowRegistry()
{
    for (TQCAppProgressWindowController* controller : std::exchange(controllers_, {}))
        delete controller;
}

void TQCAppProgressWindowRegistry::add(TQCAppProgressWindowController* controller)
{
    // Null and duplicate pointers are ignored, so each controller appears once and is deleted
    // once.
    if (controller && !controllers_.contains(controller))
        controllers_.append(controller);
}

void TQCAppProgressWindowRegistry::remove(TQCAppProgressWindowController* controller)
{
    // A controller not in the list is ignored, so a second remove does not schedule a second
    // deletion.
    if (!controllers_.removeOne(controller))
        return;
    controller->invalidateConversionList();
    TQKitWindowEndSheet(controller->window(), 0);
    controller->deleteLater();
}

int TQCAppProgressWindowRegistry::closeAll()
{
    const QList<TQCAppProgressWindowController*> closing = std::exchange(controllers_, {});
    for (TQCAppProgressWindowController* controller : closing) {
        // A list that still converts is stopped, not left running without a window.
        if (TQKitConversionList* list = controller->list();
            list && TQKitConversionListState(list) != TQKitConversionList::Finished)
            TQKitConversionListStop(list);
        controller->invalidateConversionList();
        TQKitWindowEndSheet(controller->window(), 0);
        controller->close();
        controller->deleteLater();
    }
    // Counts every window closed, whether its list was still running or not.
    return static_cast<int>(closing.size());
}

TQCAppProgressWindowController* TQCAppProgressWindowRegistry::firstUnfinished() const
{
    for (TQCAppProgressWindowController* controller : controllers_) {
        // A controller without a list counts as finished and is skipped.
        if (controller->list() && TQKitConversionListState(controller->list()) != TQKitConversionList::Finished)
            return controller;
    }
    return nullptr;
}
