/*
 * A button drawn as a combo box whose choices are the actions of its own QMenu; the selection is a
 * pointer to one of them. A click or a key opens the menu, and a chosen item is stored, the layout
 * redone, the button repainted and activated() emitted. A filter on the menu keeps the selection
 * and size in step as actions are added, changed or removed, and repaints the pressed look while
 * the menu shows. Sizes and painting go through the style's combo box metrics, using an item's
 * rich title when TQKitMenuItemAttributedTitle gives one.
 */
#include "platform/tqkit-ui/TQKitPopUpButton.h"

#include "platform/tqkit-ui/TQKitAttributedString.h"

#include <QActionEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWidgetAction>

TQKitPopUpButton::TQKitPopUpButton(QWidget* parent) : QWidget(parent), menu_(new QMenu(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // The filter is how the button hears of actions that others add to or remove from the menu.
    menu_->installEventFilter(this);
    connect(menu_, &QMenu::triggered, this, &TQKitPopUpButton::itemChosen);
}

TQKitPopUpButton::~TQKitPopUpButton() = default;

int TQKitPopUpButton::numberOfItems() const { return static_cast<int>(menu_->actions().size()); }

int TQKitPopUpButton::indexOfSelectedItem() const
{
    return selected_ ? static_cast<int>(menu_->actions().indexOf(selected_)) : -1;
}

void TQKitPopUpButton::selectItemAtIndex(int index)
{
    const QList<QAction*> items = menu_->actions();
    // An index out of range, such as -1 or numberOfItems(), clears the selection instead of
    // failing.
    selected_ = index >= 0 && index < items.size() ? items[index] : nullptr;
    updateGeometry();
    update();
}

void TQKitPopUpButton::popUp()
{
    // The current choice carries a check mark, as in any pop-up, and the others no empty box.
    for (QAction* item : menu_->actions()) {
        if (item->isSeparator() || item->menu() || qobject_cast<QWidgetAction*>(item))
            continue;
        item->setCheckable(item == selected_);
        item->setChecked(item == selected_);
    }
    menu_->setMinimumWidth(width());
    // The selected item opens over the button, as on a pop-up button.
    menu_->popup(mapToGlobal(QPoint(0, 0)), selected_);
}

void TQKitPopUpButton::sendAction() { Q_EMIT activated(); }

void TQKitPopUpButton::itemChosen(QAction* item)
{
    // QMenu reports actions of its submenus here too; those are not among its own actions and are
    // ignored, like separators and submenu entries.
    if (!menu_->actions().contains(item) || item->isSeparator() || item->menu())
        return;
    selected_ = item;
    updateGeometry();
    update();
    sendAction();
}

namespace {

int titleWidth(const QWidget* button, const QAction* item)
{
    const std::optional<TQKitAttributedString> title = TQKitMenuItemAttributedTitle(item);
    // A rich title is measured in the button's font; otherwise the plain text's advance is used.
    return title ? title->width(button->font()) : button->fontMetrics().horizontalAdvance(item->text());
}

QSize sizeForText(const QWidget* button, int textWidth)
{
    QStyleOptionComboBox option;
    option.initFrom(button);
    // The style adds the frame, arrow and margins around the text area, whose height is at least
    // 14 pixels or the font's height.
    return button->style()->sizeFromContents(
        QStyle::CT_ComboBox, &option, QSize(textWidth, qMax(button->fontMetrics().height(), 14)), button);
}

} // namespace

QSize TQKitPopUpButton::sizeHint() const
{
    // Eight X's are the floor, so an empty or short menu still gets a usable width; otherwise the
    // widest title wins.
    int textWidth = fontMetrics().horizontalAdvance(QStringLiteral("XXXXXXXX"));
    for (const QAction* item : menu_->actions())
        textWidth = qMax(textWidth, titleWidth(this, item));
    return sizeForText(this, textWidth);
}

// Never narrower than the selected title: the button shows the current choice whole.
QSize TQKitPopUpButton::minimumSizeHint() const
{
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("XXXX"));
    return sizeForText(this, selected_ ? qMax(least, titleWidth(this, selected_)) : least);
}

void TQKitPopUpButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = false;
    option.frame = true;
    // It is drawn pressed while the menu is open; the filter's Show and Hide repaints keep this
    // current.
    if (menu_->isVisible())
        option.state |= QStyle::State_On | QStyle::State_Sunken;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (!selected_)
        return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (const std::optional<TQKitAttributedString> title = TQKitMenuItemAttributedTitle(selected_)) {
        // Clipping to the field keeps a long rich title off the arrow.
        painter.setClipRect(field);
        title->draw(&painter, field, font(), palette(), false);
        return;
    }
    option.currentText = selected_->text();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TQKitPopUpButton::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and any press while the button is disabled, do nothing.
    if (event->button() == Qt::LeftButton && isEnabled())
        popUp();
}

void TQKitPopUpButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        popUp();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TQKitPopUpButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == menu_) {
        switch (event->type()) {
        case QEvent::ActionRemoved:
            // Clearing the pointer here means that painting and indexOfSelectedItem() never use a
            // removed action; it then falls through to relayout because the widest title may have
            // changed.
            if (static_cast<QActionEvent*>(event)->action() == selected_)
                selected_ = nullptr;
            [[fallthrough]];
        case QEvent::ActionAdded:
        case QEvent::ActionChanged:
            updateGeometry();
            update();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            update();
            break;
        default:
            break;
        }
    }
    // The event always goes on, so the menu handles it as usual.
    return QWidget::eventFilter(watched, event);
}
