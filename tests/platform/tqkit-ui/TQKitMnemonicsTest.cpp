/*
 * Tests how keyboard mnemonics are chosen. TQKitTextWithMnemonic marks one letter in a text and
 * appends it, lowercased, to a string of taken letters. TQKitAssignMnemonics applies the same
 * choice to the check boxes of a widget tree, treating letters already marked on other widgets as
 * taken.
 */
#include "platform/tqkit-ui/TQKitMnemonics.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TQKitMnemonicsTest, PrefersFreeInitialsThenAnyFreeLetter)
{
    QString taken = u"c"_s;
    const struct {
        QString text;
        QString marked;
    } cases[] = {
        {u"Play sound"_s, u"&Play sound"_s},
        {u"Copy images"_s, u"Copy &images"_s},             // C taken: the next word's initial
        {u"Paste"_s, u"P&aste"_s},                         // no free initial: a later letter
        {u"Tags && Art"_s, u"&Tags && Art"_s},             // an ampersand in the text stays one
        {u"&Open"_s, u"&Open"_s},                          // has its letter
        {u"123"_s, u"123"_s},                              // no letter at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQKitTextWithMnemonic(c.text, taken), c.marked) << c.text.toStdString();
    // Traced: starting from "c", the cases add p, i, a and t. "&Open" and "123" add nothing.
    EXPECT_EQ(taken, u"cpiat"_s);
}

TEST(TQKitMnemonicsTest, EveryCheckBoxGetsALetterOfItsOwnAroundTheTakenOnes)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* button = new QPushButton(u"&Play"_s, &page);
    auto* play = new QCheckBox(u"Play sound when done"_s, &page);
    auto* copy = new QCheckBox(u"Copy images"_s, &page);
    auto* plain = new QPushButton(u"Close"_s, &page);
    for (QWidget* widget : {static_cast<QWidget*>(button), static_cast<QWidget*>(play), static_cast<QWidget*>(copy),
                            static_cast<QWidget*>(plain)})
        layout->addWidget(widget);
    TQKitAssignMnemonics(&page);
    // P is taken by the button's "&Play", so the initial of "sound" is used. C is free on this
    // page, so "Copy" keeps its initial.
    EXPECT_EQ(play->text(), u"Play &sound when done"_s);
    EXPECT_EQ(copy->text(), u"&Copy images"_s);
    // A push button without a mark gets none; only check boxes are assigned letters.
    EXPECT_EQ(plain->text(), u"Close"_s);
    // A second pass leaves marked texts unchanged, since each already has its letter.
    TQKitAssignMnemonics(&page);
    EXPECT_EQ(copy->text(), u"&Copy images"_s);
}

} // namespace
