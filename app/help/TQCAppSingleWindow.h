#pragma once

#include "platform/tqkit-ui/TQKitAppMain.h"
#include "platform/tqkit-ui/TQKitWindowServices.h"

#include <QPointer>

// One window of a kind for the process. Main thread only.

// The window of kind `Window` while it exists (it deletes itself when closed), else null.
template <class Window>
QPointer<Window>& TQCAppSingleWindow()
{
    static QPointer<Window> window;
    return window;
}

// The window of kind `Window`, made and centred on the screen on first use, then shown, restored
// and raised each time it is asked for.
template <class Window>
Window* TQCAppShowSingleWindow()
{
    QPointer<Window>& window = TQCAppSingleWindow<Window>();
    if (!window) {
        window = new Window;
        TQKitWindowCenterOnScreen(window);
    }
    TQKitMainWindowShow(window);
    return window;
}
