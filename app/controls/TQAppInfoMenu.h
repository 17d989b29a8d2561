#pragma once

// Menus of the help and contact commands of a context keyword (TQKitHelpCommandsGet). Main
// thread only.

#include <QString>

class QMenu;
class QObject;

// Appends a separator and the keyword's commands to `menu` (a separator entry stays one); each
// item adds 1 to *count and leaves its tag in *lastTag. False, with the menu unchanged, when
// `menu` is not a menu or the keyword has no commands (separators alone count as none).
bool TQAppInfoMenuFill(QObject* menu, const QString& keyword, int* count, int* lastTag);
bool TQAppInfoMenuAdd(QObject* menu, const QString& keyword);

// At the view `view`: runs the keyword's one command at once, or pops up a menu of its commands at
// (x, y) below the view; without commands, TQAppInfoOpenSupport for the keyword. Always true.
bool TQAppInfoMenuShowAtView(QObject* view, const QString& keyword, double x, double y);

// Opens the support page, or the user guide shipped with Sonvale when no support page is
// configured: at the part that tells of the settings page of `keyword` ("pref_tags"), else where
// it was.
void TQAppInfoOpenSupport(const QString& keyword = {});
// The heading of the guide's part about the settings page of `keyword`; empty for any other keyword.
QString TQAppInfoGuideSection(const QString& keyword);
