/*
 * Wires the application's menus to a process-wide TQCAppMenuObject. TQAppMenuInstallMain records
 * the main menu, retitles or hides fixed items, and installs will-open handlers on its Help and
 * application submenus. TQAppMenuComplete does the same retitling for other menus and can add a
 * Help submenu each time they open. Help content comes from the keyword's commands when the remote
 * version check passes, otherwise from copies of the visible items of the main Help menu. A
 * dynamic property on each filled menu remembers the keyword it holds, so reopening it does not
 * refill it.
 */
#include "app/controls/TQCAppMenuObject.h"

#include "app/controls/TQAppInfoMenu.h"
#include "platform/tqkit-ui/TQKitMenuItems.h"
#include "platform/tqkit-ui/TQKitMusicApp.h"
#include "platform/tqkit/TQKitMutex.h"
#include "platform/tqkit/TQKitRemoteParams.h"

#include <QAction>
#include <QMenu>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Guards the creation of the shared object and the filling of Help submenus.
TQKitMutex menuLock;
// Holds the keyword a menu was filled for; an empty value means the menu has not been filled yet.
constexpr char kKeywordProperty[] = "tqAppInfoKeyword";
constexpr int kOnlineFeaturesVersion = 430;

// Only an exact match counts: a missing parameter reads as 0, and any other version turns the
// online commands off.
bool onlineFeatures() { return TQKitRemoteParamReadInt("TQCAppVersion", 0) == kOnlineFeaturesVersion; }

void hideItem(const QWidget* menu, int tag)
{
    if (QAction* item = TQKitMenuItemWithTag(menu, tag))
        item->setVisible(false);
}

void hideHelpItems(const QWidget* menu)
{
    for (int tag : {kTQMenuTagHelpHidden1, kTQMenuTagHelpHidden2,
                    kTQMenuTagHelpHidden3})
        hideItem(menu, tag);
}

// Only actions the menu owns are deleted, and deleteLater defers that to the event loop. Actions
// owned elsewhere are only detached.
void emptyMenu(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        if (item->parent() == menu)
            item->deleteLater();
    }
}

} // namespace

TQCAppMenuObject* TQCAppMenuObject::get()
{
    std::lock_guard lock(menuLock);
    static TQCAppMenuObject* shared = new TQCAppMenuObject; // lives for the process
    return shared;
}

void TQCAppMenuObject::menuWillOpenPopup(QMenu* menu) { TQAppMenuAddHelpSubmenu(menu, {}, {}); }

void TQCAppMenuObject::menuWillOpenHelpMain(QMenu* menu)
{
    if (TQAppMenuInstallHelpEntries(menu))
        hideHelpItems(menu);
}

void TQCAppMenuObject::menuWillOpenAppMain(QMenu* menu)
{
    // The item stays hidden unless a callback is set and returns true for the item it is given.
    if (QAction* reset = TQKitMenuItemWithTag(menu, kTQMenuTagResetPreferences))
        reset->setVisible(resetPreferencesOffer_ && resetPreferencesOffer_(reset));
}

void TQAppMenuSetMusicTitles(QWidget* menu)
{
    // Without a music library nothing names one.
    for (int tag : {kTQMenuTagMusicTitle, kTQMenuTagImportFromMusic}) {
        QAction* item = TQKitMenuItemWithTag(menu, tag);
        if (item && !item->text().isEmpty())
            item->setText(item->text().replace(u"iTunes"_s, TQKitMusicAppName()));
        if (item)
            item->setVisible(TQKitMusicAvailable());
    }
    hideItem(menu, kTQMenuTagHiddenItem1);
    hideItem(menu, kTQMenuTagHiddenItem2);
}

void TQAppMenuInstallMain(QMenu* menu)
{
    TQCAppMenuObject* object = TQCAppMenuObject::get();
    // The main menu is recorded first so that TQAppMenuAddHelpSubmenu can copy its Help items as a
    // fallback.
    object->setMainMenu(menu);
    TQAppMenuSetMusicTitles(menu);
    if (QAction* help = TQKitMenuItemWithTag(menu, kTQMenuTagHelpMain); help && help->menu()) {
        hideHelpItems(help->menu());
        TQKitMenuSetWillOpenHandler(help->menu(), object, [object](QMenu* m) { object->menuWillOpenHelpMain(m); });
    }
    if (QAction* app = TQKitMenuItemWithTag(menu, kTQMenuTagAppMain); app && app->menu())
        TQKitMenuSetWillOpenHandler(app->menu(), object, [object](QMenu* m) { object->menuWillOpenAppMain(m); });
}

void TQAppMenuComplete(QMenu* menu, int flags)
{
    TQAppMenuSetMusicTitles(menu);
    // Only bit 0x2 of flags adds the Help submenu handler; the music titles are set for every flag
    // value.
    if (flags & 0x2) {
        TQCAppMenuObject* object = TQCAppMenuObject::get();
        TQKitMenuSetWillOpenHandler(menu, object, [object](QMenu* m) { object->menuWillOpenPopup(m); });
    }
}

void TQAppMenuAddHelpSubmenu(QMenu* menu, const QString& title, const QString& keyword)
{
    if (!menu)
        return;
    const QMenu* main = TQCAppMenuObject::get()->mainMenu(); // before the lock: get() takes it too
    std::lock_guard lock(menuLock);
    // Empty arguments, as from menuWillOpenPopup, give the title "Help" and the keyword
    // "helpmenu".
    const QString shownTitle = title.isEmpty() ? u"Help"_s : title;
    const QString key = keyword.isEmpty() ? u"helpmenu"_s : keyword;

    QAction* item = TQKitMenuItemWithTag(menu, kTQMenuTagHelpSubmenu);
    const bool created = item == nullptr;
    // A new item stays owned by newItem until it is appended, so an early return below destroys it
    // and leaves `menu` without a Help item.
    std::unique_ptr<QAction> newItem;
    if (created) {
        newItem = std::make_unique<QAction>(shownTitle);
        TQKitMenuItemSetTag(newItem.get(), kTQMenuTagHelpSubmenu);
        item = newItem.get();
    }
    QMenu* submenu = item->menu();
    if (!submenu) {
        submenu = new QMenu(shownTitle, menu);
        item->setMenu(submenu);
    }
    const QString stored = submenu->property(kKeywordProperty).toString();
    // Only an existing item can skip the fill. A new one is always filled, and a differing keyword
    // (compared without case) refills the submenu.
    if (!created && stored.compare(key, Qt::CaseInsensitive) == 0)
        return; // already filled for this keyword

    emptyMenu(submenu);
    bool filled = onlineFeatures() && TQAppInfoMenuAdd(submenu, key);
    if (!filled) {
        emptyMenu(submenu);
        const QAction* mainHelp = main ? TQKitMenuItemWithTag(main, kTQMenuTagHelpMain) : nullptr;
        if (mainHelp && mainHelp->menu()) {
            for (const QAction* helpItem : mainHelp->menu()->actions()) {
                if (helpItem->isVisible())
                    submenu->addAction(TQKitMenuItemCopy(helpItem, submenu));
            }
        }
        // Neither source gave any item, so a newly created Help item is never added.
        if (submenu->actions().isEmpty())
            return;
    }
    submenu->setProperty(kKeywordProperty, key);
    if (created) {
        // The menu takes the item over before it is appended after its own separator.
        item->setParent(menu);
        menu->addSeparator();
        menu->addAction(newItem.release());
    }
}

bool TQAppMenuInstallHelpEntries(QMenu* menu)
{
    if (!menu || !onlineFeatures())
        return false;
    std::lock_guard lock(menuLock);
    // A menu that already carries the property keeps its entries, so true comes only from the
    // first successful fill. menuWillOpenHelpMain hides items only then.
    if (!menu->property(kKeywordProperty).toString().isEmpty())
        return false;
    if (!TQAppInfoMenuAdd(menu, u"helpmenu"_s))
        return false;
    menu->setProperty(kKeywordProperty, u"helpmenu"_s);
    return true;
}
