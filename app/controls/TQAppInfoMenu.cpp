/*
 * Builds menus of the help and contact commands that TQKitHelpCommandsGet returns for a keyword,
 * and falls back to the support page or the user guide when there are none. TQAppInfoMenuFill
 * fills a menu held elsewhere (TQAppInfoMenuAdd) and a throwaway pop-up (TQAppInfoMenuShowAtView).
 * The counters it returns let the pop-up path run a lone command directly instead of showing a
 * one-item menu.
 */
#include "app/controls/TQAppInfoMenu.h"

#include "app/controls/TQMenuItemPerformer.h"
#include "app/help/TQCAppUserGuideWindow.h"
#include "platform/tqkit-ui/TQKitAppInfo.h"
#include "platform/tqkit-ui/TQKitHelpCommands.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool isSeparator(const TQKitHelpEntry& entry) { return entry.title == "-" || entry.detail == "-"; }

} // namespace

bool TQAppInfoMenuFill(QObject* target, const QString& keyword, int* count, int* lastTag)
{
    auto* menu = qobject_cast<QMenu*>(target);
    std::vector<TQKitHelpEntry> entries;
    if (!menu || !TQKitHelpCommandsGet(entries, keyword.toUtf8().constData()))
        return false;
    // Separators alone make an empty menu: no entries at all.
    if (std::ranges::all_of(entries, isSeparator))
        return false;
    // The leading separator sets the commands apart from items already in the menu. It is added
    // only after both checks, so a false return leaves the menu untouched.
    menu->addSeparator();
    for (const TQKitHelpEntry& entry : entries) {
        if (isSeparator(entry)) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QString::fromStdString(entry.title));
        TQMenuItemPerformer::setupMenuItemWithTag(item, entry.tag);
        ++*count;
        *lastTag = entry.tag;
    }
    return true;
}

bool TQAppInfoMenuAdd(QObject* menu, const QString& keyword)
{
    int count = 0;
    int lastTag = 0;
    return TQAppInfoMenuFill(menu, keyword, &count, &lastTag);
}

bool TQAppInfoMenuShowAtView(QObject* target, const QString& keyword, double x, double y)
{
    auto* view = qobject_cast<QWidget*>(target);
    if (view) {
        auto menu = std::make_unique<QMenu>(view);
        int count = 0;
        int lastTag = 0;
        if (TQAppInfoMenuFill(menu.get(), keyword, &count, &lastTag)) {
            // With exactly one command, it runs at once. The unreleased menu is destroyed with the
            // unique_ptr when this returns.
            if (count == 1) {
                TQKitMenuCommandPerform(lastTag);
                return true;
            }
            // Ownership passes to Qt here: the view parents the menu, and WA_DeleteOnClose deletes
            // it once it closes.
            QMenu* shown = menu.release();
            shown->setAttribute(Qt::WA_DeleteOnClose);
            // y counts up from the view's bottom edge: with a height of 100 and y = 30, the menu
            // opens at local (x, 70).
            shown->popup(view->mapToGlobal(QPoint(static_cast<int>(x), view->height() - static_cast<int>(y))));
            return true;
        }
    }
    // Reached when the target is not a widget or the keyword has no commands.
    TQAppInfoOpenSupport(keyword);
    return true;
}

QString TQAppInfoGuideSection(const QString& keyword)
{
    static const QHash<QString, QString> sections{
        {u"pref_general"_s, u"Names and folders"_s},
        {u"pref_mp3"_s, u"Output formats and their options"_s},
        {u"pref_m4a"_s, u"Output formats and their options"_s},
        {u"pref_wav"_s, u"Output formats and their options"_s},
        {u"pref_aiff"_s, u"Output formats and their options"_s},
        {u"pref_flac"_s, u"Output formats and their options"_s},
        {u"pref_effects"_s, u"Effects"_s},
        {u"pref_tags"_s, u"Tags and artwork"_s},
    };
    // A keyword not in the table, or one differing in case, gives an empty QString, so showGuide
    // gets no section.
    return sections.value(keyword);
}

void TQAppInfoOpenSupport(const QString& keyword)
{
    const QString support = TQKitAppInfo::current().supportPageUrl;
    if (support.isEmpty())
        TQCAppUserGuideWindow::showGuide(TQAppInfoGuideSection(keyword));
    else
        TQKitOpenURL(support);
}
