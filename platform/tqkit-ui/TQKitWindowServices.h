#pragma once

// Window helpers of the update window and the rating prompt. Main thread only.

#include <QString>

#include <functional>

class QColor;
class QFont;
class QPoint;
class QRect;
class QSize;
class QWidget;

// Calls `visit` for every top-level window that is shown (dialogs and sheets included, menus and
// tool tips left out).
void TQKitForEachWindow(const std::function<void(QWidget* window)>& visit);
bool TQKitWindowIsShown(QWidget* window);
// The window a message of the whole application belongs over: the active one, else the first main
// window shown, else any window shown; null when none is.
QWidget* TQKitFrontWindow();
// Keeps `window` in front of other applications' windows or lets it go behind them, shown or not;
// a window that has a place keeps the top-left corner of its inside there.
void TQKitWindowSetStayInFront(QWidget* window, bool inFront);
// A stored top-left point of a window, moved when needed so that the window's title bar corner lies
// on an available screen: screens may have been removed or rearranged since it was stored.
QPoint TQKitPointOnAvailableScreen(QPoint topLeft);
// Puts the top-left corner of `window`'s inside at `topLeft`, moved onto an available screen, shown
// or not. A window hidden and shown again comes back there, not where the window manager would
// place a new window.
void TQKitWindowMoveTo(QWidget* window, QPoint topLeft);
// Where a window was: the top-left corner of its inside (below the title bar) written as "{x, y}"
// under `section` and `key` of the text settings, and put back on a screen that is there now,
// shown or not. Restoring answers false when nothing usable is stored, and leaves the window where
// the window manager puts it.
void TQKitWindowRememberPosition(const QWidget* window, const char* section, const char* key);
bool TQKitWindowRestorePosition(QWidget* window, const char* section, const char* key);
// Centres `window` on the screen it is on (the primary one before it is shown).
void TQKitWindowCenterOnScreen(QWidget* window);
// Where the frame of a new window of `frameSize` goes, always inside the screen's available `area`:
// beside the frame `avoid` (the main window; right, else left, else below, else above, where there
// is room, else where it covers the least of it), or a step on from `newest`, the frame of the
// newest window of its kind, away from `avoid`; back to the first place when a step would leave
// the area or cover more of `avoid`. Without `avoid`, the area's centre. An invalid rectangle
// means none.
QPoint TQKitCascadeTopLeft(const QRect& area, const QSize& frameSize, const QRect& avoid, const QRect& newest);
// Fills `view` with the colour of the three components (0 to 255).
void TQKitViewSetBackground(QWidget* view, int red, int green, int blue);
// The height of `text` set in `font` and wrapped at `width`.
int TQKitTextHeight(const QString& text, const QFont& font, int width);
// Prepares a window of the update offer: a normal top-level window with its own title bar that
// does not quit the application when it closes.
void TQKitUpdateWindowSetup(QWidget* window);

// How an update is to go on: cancelled, or continued.
inline constexpr int kTQKitUpdateAnswerCancel = 1;
inline constexpr int kTQKitUpdateAnswerContinue = 2;
