/*
 * Tests a TQControlButtonWithSliderInPopover in a shown window whose slider runs from -25 to -5.
 * The tests cover the red tint against its start value and the palette, the title block and change
 * reports, the limit labels, opening and closing the popover, and what assistive technology reads
 * and sets. Popovers are found as visible top-level widgets named "popover". The fixture closes
 * any popover left open and restores the default palette, so no test carries state into the next.
 */
#include "app/controls/TQControlButtonWithSliderInPopover.h"
#include "app/controls/TQControlDoubleSlider.h"

#include "tests/support/QtTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

QWidget* openPopover()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"popover"_s && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Counting rather than finding one shows whether a second popover was opened.
int openPopoverCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->objectName() == u"popover"_s && widget->isVisible();
    return count;
}

class TQControlButtonWithSliderInPopoverTest : public ::testing::Test {
protected:
    TQControlButtonWithSliderInPopoverTest()
    {
        window_.resize(300, 100);
        button_ = new TQControlButtonWithSliderInPopover(&window_);
        button_->slider()->setMinValue(-25.0);
        button_->slider()->setMaxValue(-5.0);
        button_->slider()->setAltIncrementValue(0.1);
        window_.show();
        pumpEvents();
    }
    ~TQControlButtonWithSliderInPopoverTest() override
    {
        if (QWidget* popover = openPopover())
            popover->close();
        QApplication::setPalette(QPalette());
        pumpEvents();
    }

    QWidget window_;
    TQControlButtonWithSliderInPopover* button_;
};

TEST_F(TQControlButtonWithSliderInPopoverTest, TintGrowsFromTheThresholdToFullRedAtTheMaximum)
{
    struct Case {
        double threshold;
        double value;
        bool dark;
        QColor expected; // invalid: no tint
    };
    // The tint fraction is how far the value lies from the threshold toward the slider's maximum:
    // (-9 - -12.9) / (-5 - -12.9) = 3.9 / 7.9, about 0.49. Light mode shows it as fading green and
    // blue, and dark mode as a darker red. Both modes are full red at the maximum, and there is no
    // tint at the threshold.
    const Case cases[] = {
        {-12.9, -12.9, false, QColor()},
        {-12.9, -12.9 + 0.0005, false, QColor()},
        {-12.9, -9.0, false, QColor::fromRgbF(1.0, 1.0 - 3.9 / 7.9, 1.0 - 3.9 / 7.9)},
        {-12.9, -9.0, true, QColor::fromRgbF(3.9 / 7.9, 0.0, 0.0)},
        {-12.9, -5.0, false, QColor::fromRgbF(1.0, 0.0, 0.0)},
        {-12.9, -5.0, true, QColor::fromRgbF(1.0, 0.0, 0.0)},
        // A threshold at or above the slider's maximum must neither divide by zero nor go negative.
        {-5.0, -4.0, false, QColor::fromRgbF(1.0, 0.0, 0.0)},
        {-3.0, -2.0, true, QColor::fromRgbF(1.0, 0.0, 0.0)},
        // Values set beyond the maximum stay full red.
        {-12.9, 10.0, false, QColor::fromRgbF(1.0, 0.0, 0.0)},
    };
    button_->setHasRedBackgroundValue(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.value << (c.dark ? " dark" : " light"));
        // Events are pumped after each palette change so that the change has been delivered before
        // the tint is read.
        QApplication::setPalette(c.dark ? darkPalette() : QPalette());
        pumpEvents();
        button_->setRedBackgroundStartValue(c.threshold);
        button_->setDoubleValue(c.value);
        const QColor tint = button_->buttonBackgroundColor();
        ASSERT_EQ(tint.isValid(), c.expected.isValid());
        if (!tint.isValid())
            continue;
        // The tolerance allows for QColor storing its channels as integers.
        EXPECT_NEAR(tint.redF(), c.expected.redF(), 0.005);
        EXPECT_NEAR(tint.greenF(), c.expected.greenF(), 0.005);
        EXPECT_NEAR(tint.blueF(), c.expected.blueF(), 0.005);
    }
}

TEST_F(TQControlButtonWithSliderInPopoverTest, ADarkPaletteReTintsAtOnce)
{
    button_->setHasRedBackgroundValue(true);
    button_->setRedBackgroundStartValue(-12.9);
    button_->setDoubleValue(-9.0);
    // In light mode green is 1 - 0.49, about 0.51. The palette change alone, with the value
    // untouched, drops green to 0 and makes red the fraction.
    EXPECT_GT(button_->buttonBackgroundColor().greenF(), 0.4);
    QApplication::setPalette(darkPalette());
    pumpEvents();
    EXPECT_EQ(button_->buttonBackgroundColor().greenF(), 0.0);
    EXPECT_NEAR(button_->buttonBackgroundColor().redF(), 0.49, 0.01);
}

TEST_F(TQControlButtonWithSliderInPopoverTest, TitleFollowsTheValueAndTheSliderReportsChanges)
{
    int changes = 0;
    button_->setSettingsChanged([&] { ++changes; });
    button_->setValueToTitleBlock([](double value) { return QString::asprintf("%.1f LUFS", value); });
    // Setting the value from code updates the title through the block but does not run the
    // settings-changed block.
    button_->setDoubleValue(-18.0);
    EXPECT_EQ(button_->text(), u"-18.0 LUFS"_s);
    EXPECT_EQ(changes, 0);

    ASSERT_EQ(button_->view(), button_->slider());
    EXPECT_DOUBLE_EQ(button_->slider()->doubleValue(), -18.0);
    // Five of the slider's integer steps move the value from -18.0 to -17.5, so each step is 0.1
    // in this setup, and the change runs the block exactly once.
    button_->slider()->setValue(button_->slider()->value() + 5);
    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(button_->doubleValue(), -17.5, 1e-9);
    EXPECT_EQ(button_->text(), u"-17.5 LUFS"_s);
}

TEST_F(TQControlButtonWithSliderInPopoverTest, LimitLabelsReadTheTitlesOfTheSliderEndsUnlessGiven)
{
    button_->setHasMinMaxLabels(true);
    QWidget* view = button_->view();
    // With limit labels, the view is a container whose two labels show the slider ends through the
    // default title formatting, and asking again returns that same view.
    ASSERT_NE(view, button_->slider());
    QStringList texts;
    for (const QLabel* label : view->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_EQ(texts, (QStringList{u"-25.0"_s, u"-5.0"_s}));
    EXPECT_EQ(button_->view(), view);

    // A button made without a parent shows the given labels instead of the end titles.
    TQControlButtonWithSliderInPopover fixed;
    fixed.setHasMinMaxLabels(true);
    fixed.setMinLabel(u"Soft"_s);
    fixed.setMaxLabel(u"Loud"_s);
    texts.clear();
    for (const QLabel* label : fixed.view()->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_EQ(texts, (QStringList{u"Soft"_s, u"Loud"_s}));
}

TEST_F(TQControlButtonWithSliderInPopoverTest, OnePopoverAtATimeAndTheClosedBlockRunsWhenItCloses)
{
    int closed = 0;
    button_->setPopoverClosedBlock([&] { ++closed; });
    button_->setPopoverButtonToolTip(u"Accept the level"_s);
    button_->click();
    QWidget* popover = openPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(button_->popoverVisible());
    EXPECT_TRUE(button_->slider()->isVisible());
    auto* done = popover->findChild<QPushButton*>(u"popoverButton"_s);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), u"Done"_s);
    EXPECT_EQ(done->toolTip(), u"Accept the level"_s);

    // While the popover is open, buttonClick neither opens a second popover nor runs the closed
    // block.
    button_->buttonClick();
    EXPECT_EQ(openPopoverCount(), 1);
    EXPECT_EQ(closed, 0);

    // The closed block runs only once events are pumped. Closing returns the slider to the button
    // as its parent, so the next click can show it again.
    done->click();
    pumpEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(button_->popoverVisible());
    EXPECT_EQ(openPopoverCount(), 0);
    EXPECT_EQ(button_->slider()->parentWidget(), button_);

    button_->click();
    EXPECT_EQ(openPopoverCount(), 1);
    EXPECT_TRUE(button_->slider()->isVisible());
    // The fixture closes this popover once `closed` is gone.
    button_->setPopoverClosedBlock({});
}

TEST_F(TQControlButtonWithSliderInPopoverTest, AButtonWithoutAViewOpensNothing)
{
    // The base class with no view set shows no popover when clicked.
    TQControlButtonWithViewInPopover bare(&window_);
    bare.click();
    EXPECT_FALSE(bare.popoverVisible());
    EXPECT_EQ(openPopoverCount(), 0);
}

} // namespace
TEST_F(TQControlButtonWithSliderInPopoverTest, AssistiveTechnologyReadsAndSetsTheValue)
{
    button_->setValueToTitleBlock([](double value) { return QString::asprintf("%.1f LUFS", value); });
    button_->setDoubleValue(-14.0);
    button_->setAccessibleName(u"Target Loudness"_s);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button_);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Target Loudness"_s);
    // The accessible value is the title text, while the value interface gives the number and the
    // slider's limits; setting a value through the interface updates the title.
    EXPECT_EQ(accessible->text(QAccessible::Value), u"-14.0 LUFS"_s);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), -14.0);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), -25.0);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), -5.0);
    value->setCurrentValue(-10.0);
    EXPECT_EQ(button_->text(), u"-10.0 LUFS"_s);
}

} // namespace sonvale::test
