#pragma once

// The shortcuts of the commands that act on the whole application (Quit, Settings, Help, Close
// All) work from every window of it, whichever windows are closed. Qt takes an action's shortcut
// only through a shown window that holds the action, so every window holds these items from the
// moment it is shown. Modal dialogs and sheets do not: like the menus, the commands wait while one
// is up. Main thread only.

#include <QList>

class QAction;

// Shares `items` (whose shortcut context is Qt::ApplicationShortcut) with every window shown now
// and later, for as long as each item lives.
void TQKitShareShortcutsWithEveryWindow(const QList<QAction*>& items);
