/*
 * Tests the pop-up button and attributed menu titles. The button's items are the top-level actions
 * of its own menu. Triggering one selects it and emits activated, selecting in code emits nothing,
 * and submenu commands leave the selection alone. An attributed title keeps plain text on the
 * action for keyboard and assistive use, while its drawn runs set the width of the button and of a
 * menu.
 */
#include "platform/tqkit-ui/TQKitPopUpButton.h"

#include "platform/tqkit-ui/TQKitAttributedString.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TQKitPopUpButtonTest, ChoosingATopLevelItemSelectsItAndSendsTheAction)
{
    TQKitPopUpButton button;
    QMenu* menu = button.menu();
    QAction* first = menu->addAction(u"First"_s);
    QAction* second = menu->addAction(u"Second"_s);
    menu->addSeparator();
    QAction* actions = menu->addMenu(u"Actions"_s)->menuAction();
    QAction* command = actions->menu()->addAction(u"New..."_s);
    int sent = 0;
    QObject::connect(&button, &TQKitPopUpButton::activated, &button, [&] { ++sent; });

    // A new button has no selection, reported as index -1.
    EXPECT_EQ(button.indexOfSelectedItem(), -1);
    button.selectItemAtIndex(0);
    EXPECT_EQ(button.selectedItem(), first);
    EXPECT_EQ(sent, 0) << "selecting in code sends nothing";

    second->trigger();
    // The index counts top-level items, so Second is 1.
    EXPECT_EQ(button.indexOfSelectedItem(), 1);
    EXPECT_EQ(sent, 1);

    // Commands of submenus act on their own and leave the selection alone.
    command->trigger();
    EXPECT_EQ(button.indexOfSelectedItem(), 1);
    EXPECT_EQ(sent, 1);

    // An index past the items clears the selection instead of keeping the previous one.
    button.selectItemAtIndex(7);
    EXPECT_EQ(button.indexOfSelectedItem(), -1);
}

TEST(TQKitPopUpButtonTest, AnOpenMenuMarksTheCurrentChoice)
{
    TQKitPopUpButton button;
    QMenu* menu = button.menu();
    QAction* first = menu->addAction(u"First"_s);
    QAction* second = menu->addAction(u"Second"_s);
    QAction* actions = menu->addMenu(u"Actions"_s)->menuAction();
    for (int selected : {1, 0}) {
        button.selectItemAtIndex(selected);
        button.popUp();
        // Popping up checks only the selected item; the submenu's action is never made checkable.
        EXPECT_EQ(first->isChecked(), selected == 0);
        EXPECT_EQ(second->isChecked(), selected == 1);
        EXPECT_FALSE(actions->isCheckable());
        // The menu is hidden before the next round, so popUp opens it afresh.
        menu->hide();
    }
}

TEST(TQKitPopUpButtonTest, RemovingTheSelectedItemLeavesNothingSelected)
{
    TQKitPopUpButton button;
    button.menu()->addAction(u"First"_s);
    QAction* second = button.menu()->addAction(u"Second"_s);
    button.selectItemAtIndex(1);
    button.menu()->removeAction(second);
    // Removing the selected action clears the selection, and numberOfItems drops to the one item
    // left.
    EXPECT_EQ(button.indexOfSelectedItem(), -1);
    EXPECT_EQ(button.numberOfItems(), 1);
}

TEST(TQKitPopUpButtonTest, AttributedTitlesKeepTheirTextForKeyboardAndAssistiveUse)
{
    QAction item;
    TQKitAttributedString title;
    title.append(u" Artist "_s, std::nullopt, Qt::black, Qt::cyan);
    title.append(u" & Friends"_s);
    TQKitMenuItemSetAttributedTitle(&item, title);
    // Traced: " Artist " and " & Friends" join to " Artist  & Friends", and the ampersand is
    // doubled so that Qt shows it literally.
    EXPECT_EQ(item.text(), u" Artist  && Friends"_s) << "an ampersand is no mnemonic";
    ASSERT_TRUE(TQKitMenuItemAttributedTitle(&item));
    // Each append adds one run, so there are two.
    EXPECT_EQ(TQKitMenuItemAttributedTitle(&item)->runs.size(), 2);

    // The button is as wide as its widest title.
    TQKitPopUpButton button;
    // The width of an empty button is the baseline.
    const int narrow = button.sizeHint().width();
    button.menu()->addAction(&item);
    title.append(u" and a very long tail of literal text"_s);
    TQKitMenuItemSetAttributedTitle(&item, title);
    // Re-titling an item already in the menu widens the hint, so the button measures titles again
    // when they change.
    EXPECT_GT(button.sizeHint().width(), narrow);

    // A layout may squeeze it down to its current choice, not below: that title is never cut.
    const int unselected = button.minimumSizeHint().width();
    button.selectItemAtIndex(0);
    EXPECT_GE(button.minimumSizeHint().width(), title.width(button.font()));
    // With nothing selected, the minimum stays below the long title's width; only the current
    // choice sets a floor.
    EXPECT_LT(unselected, title.width(button.font()));
}

// A menu of chipped titles is measured item by item, so the longest one reads whole however many
// shorter ones stand around it, also when it opens again with new items.
TEST(TQKitPopUpButtonTest, AMenuIsWideEnoughForItsLongestAttributedTitle)
{
    QMenu menu;
    TQKitMenuShowAttributedTitles(&menu);
    TQKitAttributedString longest;
    for (const QString& key : {u"Album Artist"_s, u"Disc Number"_s, u"Track Number"_s, u"Title"_s}) {
        longest.append(u"  %1  "_s.arg(key), std::nullopt, Qt::black, Qt::cyan);
        longest.append(u" - "_s);
    }
    // Opening and hiding the menu once before clearing it makes the check cover a menu that is
    // measured again with new items.
    menu.addAction(u"Earlier"_s);
    menu.popup(QPoint(0, 0));
    menu.hide();
    menu.clear();
    for (int i = 0; i < 9; ++i) {
        TQKitAttributedString shortTitle;
        shortTitle.append(u" Title "_s, std::nullopt, Qt::black, Qt::cyan);
        auto* item = menu.addAction(QString());
        // The long title sits fifth of nine, so it is neither the first nor the last item
        // measured.
        TQKitMenuItemSetAttributedTitle(item, i == 4 ? longest : shortTitle);
    }
    EXPECT_GE(menu.sizeHint().width(), longest.width(menu.font()));
}

} // namespace
