/*
 * A push button that shows a double value as its title and opens a popover holding a
 * TQControlDoubleSlider, optionally with limit labels under it. Slider moves flow through
 * sliderValueChanged into setDoubleValue, which retitles the button, retints it and notifies
 * assistive technology, and then into runSettingsChanged. setDoubleValue called on its own does
 * not run that last step. An accessibility factory, installed once per process, presents the
 * button as a value control backed by the same slider.
 */
#include "app/controls/TQControlButtonWithSliderInPopover.h"

#include "app/controls/TQControlDoubleSlider.h"
#include "platform/tqkit-ui/TQKitAppearance.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace {

constexpr int kSliderWidth = 300;
constexpr int kSliderHeight = 20;
constexpr qreal kLabelPointSize = 9.0;

QLabel* limitLabel(const QString& text, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The label hangs from the top of its grid cell, aligned left or right under the slider's
    // ends.
    label->setAlignment(alignment | Qt::AlignTop);
    QFont font = label->font();
    font.setPointSizeF(kLabelPointSize);
    label->setFont(font);
    return label;
}

// What assistive technology reads of the button: a button whose value is the slider's, given as
// the number and as the title the button shows ("-14.0 LUFS").
class SliderButtonAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderButtonAccessible(TQControlButtonWithSliderInPopover* button)
        : QAccessibleWidget(button, QAccessible::Button), button_(button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return button_->text();
        // Without an explicit accessible name, the title names the button, so the value is read as
        // its name too.
        if (kind == QAccessible::Name && button_->accessibleName().isEmpty())
            return button_->text();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button_->click();
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return button_->doubleValue(); }
    // This sets the button directly, bypassing the slider, so no runSettingsChanged follows.
    void setCurrentValue(const QVariant& value) override { button_->setDoubleValue(value.toDouble()); }
    QVariant maximumValue() const override { return button_->slider()->maxValue(); }
    QVariant minimumValue() const override { return button_->slider()->minValue(); }
    // The slider's alternate increment serves as the step size assistive technology uses.
    QVariant minimumStepSize() const override { return button_->slider()->altIncrementValue(); }

private:
    TQControlButtonWithSliderInPopover* button_;
};

QAccessibleInterface* sliderButtonAccessible(const QString& className, QObject* object)
{
    auto* button = qobject_cast<TQControlButtonWithSliderInPopover*>(object);
    // Qt asks each installed factory about every object. Returning null lets the default interface
    // serve all others, including objects whose class name differs, such as subclasses.
    if (!button || className != QLatin1StringView(TQControlButtonWithSliderInPopover::staticMetaObject.className()))
        return nullptr;
    return new SliderButtonAccessible(button);
}

} // namespace

TQControlButtonWithSliderInPopover::TQControlButtonWithSliderInPopover(QWidget* parent)
    : TQControlButtonWithViewInPopover(parent), slider_(new TQControlDoubleSlider(this))
{
    // A function-local static runs the lambda once, so the factory is installed on the first
    // construction and never again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sliderButtonAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    slider_->hide();
    slider_->setFixedWidth(kSliderWidth);
    slider_->setMinimumHeight(kSliderHeight);
    connect(slider_, &TQControlDoubleSlider::doubleValueChanged, this,
            &TQControlButtonWithSliderInPopover::sliderValueChanged);
    // The default title has one decimal, so -14 shows as "-14.0"; value and title start at the
    // slider's minimum.
    valueToTitleBlock_ = [](double value) { return QString::asprintf("%.1f", value); };
    setDoubleValue(slider_->minValue());
}

QString TQControlButtonWithSliderInPopover::titleOf(double value) const
{
    // A cleared formatter yields an empty string; setDoubleValue then leaves the title as it is.
    return valueToTitleBlock_ ? valueToTitleBlock_(value) : QString();
}

void TQControlButtonWithSliderInPopover::setDoubleValue(double value)
{
    doubleValue_ = value;
    if (valueToTitleBlock_)
        setText(titleOf(value));
    updateBackgroundColor();
    // The event is built only while some assistive client listens.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, value);
        QAccessible::updateAccessibility(&changed);
    }
}

void TQControlButtonWithSliderInPopover::sliderValueChanged(double value)
{
    setDoubleValue(value);
    runSettingsChanged();
}

QWidget* TQControlButtonWithSliderInPopover::view()
{
    // The slider is refreshed from the button's value on each request, since setDoubleValue does
    // not move it.
    slider_->setDoubleValue(doubleValue_);
    if (!hasMinMaxLabels_)
        return slider_;
    // The holding view is built once, so its labels keep the texts of that first call.
    if (holdingView_)
        return holdingView_;
    holdingView_ = new QWidget(this);
    holdingView_->hide();
    auto* layout = new QGridLayout(holdingView_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(0);
    layout->addWidget(slider_, 0, 0, 1, 2);
    slider_->show();
    // Only a null label falls back to the formatted limit; an empty but non-null one shows
    // nothing.
    const QString minText = minLabel_.isNull() ? titleOf(slider_->minValue()) : minLabel_;
    const QString maxText = maxLabel_.isNull() ? titleOf(slider_->maxValue()) : maxLabel_;
    layout->addWidget(limitLabel(minText, Qt::AlignLeft, holdingView_), 1, 0);
    layout->addWidget(limitLabel(maxText, Qt::AlignRight, holdingView_), 1, 1);
    return holdingView_;
}

void TQControlButtonWithSliderInPopover::updateBackgroundColor()
{
    if (!hasRedBackgroundValue_)
        return;
    const double above = doubleValue_ - redBackgroundStartValue_;
    // A value no more than 0.001 above the threshold counts as not above it and clears the tint
    // with an invalid QColor.
    if (above <= 0.001) {
        setButtonBackgroundColor(QColor());
        return;
    }
    // The share of the way from the threshold to the slider's maximum; full red at and beyond it,
    // also when the threshold lies at or above the maximum.
    const double span = slider_->maxValue() - redBackgroundStartValue_;
    // Example: threshold -14, maximum -8, value -11 give above 3, span 6 and f 0.5. That yields
    // (0.5, 0, 0) in dark appearance and (1, 0.5, 0.5) in light.
    const double f = span > 0.0 ? std::clamp(above / span, 0.0, 1.0) : 1.0;
    setButtonBackgroundColor(TQKitIsDarkAppearance(this) ? QColor::fromRgbF(f, 0.0, 0.0)
                                                         : QColor::fromRgbF(1.0, 1.0 - f, 1.0 - f));
}

void TQControlButtonWithSliderInPopover::changeEvent(QEvent* event)
{
    TQControlButtonWithViewInPopover::changeEvent(event);
    // The tint depends on dark or light appearance, so palette changes recompute it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        updateBackgroundColor();
}
