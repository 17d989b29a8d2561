#include "platform/tqkit-ui/TQKitDialogResponder.h"

#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitMnemonics.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A caution sign only where something may go wrong; a plain question or notice goes without one.
QMessageBox::Icon iconOf(const TQKitAlertRequest& request)
{
    if (request.flags & kTQKitAlertCaution)
        return QMessageBox::Warning;
    switch (request.kind) {
    case TQKitAlertRequest::Kind::Question:
        return QMessageBox::Question;
    case TQKitAlertRequest::Kind::Alert:
        return request.buttons.size() > 1 ? QMessageBox::Question : QMessageBox::Information;
    case TQKitAlertRequest::Kind::Message:
    case TQKitAlertRequest::Kind::Notice:
        break;
    }
    return QMessageBox::Information;
}

// The accessory view stands under the texts, above the check box and the buttons, as on an alert.
void addAccessoryView(QMessageBox* box, QWidget* accessoryView)
{
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid)
        return;
    QList<QWidget*> below;
    if (box->checkBox())
        below.append(box->checkBox());
    if (auto* buttons = box->findChild<QDialogButtonBox*>())
        below.append(buttons);
    int firstRow = grid->rowCount();
    QList<std::array<int, 4>> positions;
    for (QWidget* widget : below) {
        std::array<int, 4> position{};
        grid->getItemPosition(grid->indexOf(widget), &position[0], &position[1], &position[2], &position[3]);
        positions.append(position);
        firstRow = std::min(firstRow, position[0]);
        grid->removeWidget(widget);
    }
    // Aligned with the texts: their column is right of the icon and of the gap the box keeps after it.
    int textColumn = 1;
    if (auto* text = box->findChild<QLabel*>(u"qt_msgbox_label"_s); text && grid->indexOf(text) >= 0) {
        int row = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(grid->indexOf(text), &row, &textColumn, &rowSpan, &columnSpan);
    }
    grid->addWidget(accessoryView, firstRow, textColumn, 1, grid->columnCount() - textColumn);
    for (qsizetype i = 0; i < below.size(); ++i)
        grid->addWidget(below[i], positions[i][0] + 1, positions[i][1], positions[i][2], positions[i][3]);
    // It was hidden when an earlier box let go of it.
    accessoryView->show();
}

// The window manager cuts a title that is wider than the box: the box grows to show it whole.
void makeRoomForTitle(QMessageBox* box)
{
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid)
        return;
    QFont titleFont = box->font();
    titleFont.setBold(true);
    // Room for the window manager's buttons on either side of the title.
    constexpr int kTitleBarControls = 160;
    const int width = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + kTitleBarControls;
    // Shares the first row with the texts (a grid cell may hold more than one item), so it adds no
    // row of its own.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), 0, 0, 1, grid->columnCount());
}

// The default button asks the request before it answers: a refusal leaves the box open.
void guardDefaultButton(QMessageBox* box, QPushButton* button, std::function<bool()> accepts)
{
    auto* buttons = box->findChild<QDialogButtonBox*>();
    if (!buttons)
        return;
    QObject::disconnect(button, &QAbstractButton::clicked, buttons, nullptr);
    QObject::connect(button, &QAbstractButton::clicked, buttons, [buttons, button, accepts = std::move(accepts)] {
        if (accepts())
            Q_EMIT buttons->clicked(button);
    });
}

QMessageBox* makeBox(const TQKitAlertRequest& request, QWidget* window,
                     QHash<QAbstractButton*, int>& codes)
{
    auto* box = new QMessageBox(window);
    box->setIcon(iconOf(request));
    box->setWindowTitle(request.title);
    box->setText(request.title);
    box->setInformativeText(request.message);
    // Each button and the check box answer to an Alt letter of their own.
    QString lettersTaken;
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        const TQKitAlertRequest::Button& button = request.buttons[i];
        // Roles, not the order of the request, lay the buttons out as the desktop's dialogs do.
        const bool isEscape = i > 0 && i == request.buttons.size() - 1;
        const auto role = i == 0 ? QMessageBox::AcceptRole : isEscape ? QMessageBox::RejectRole : QMessageBox::ActionRole;
        QPushButton* pushButton = box->addButton(TQKitTextWithMnemonic(button.title, lettersTaken), role);
        pushButton->setToolTip(button.hint);
        codes.insert(pushButton, button.code);
        if (i == 0)
            box->setDefaultButton(pushButton);
        if (i == 0 && request.acceptsDefaultButton)
            guardDefaultButton(box, pushButton, request.acceptsDefaultButton);
        if (i == request.buttons.size() - 1)
            box->setEscapeButton(pushButton);
    }
    if (request.showsSuppressionBox)
        box->setCheckBox(new QCheckBox(TQKitTextWithMnemonic(u"Do not show this message again"_s, lettersTaken), box));
    if (request.accessoryView)
        addAccessoryView(box, request.accessoryView);
    makeRoomForTitle(box);
    return box;
}

// Runs `show` once `window` is on screen. A box shown over a window the window manager has not yet
// placed is centred on where the window was asked to be, the screen's top left, not where it is.
// A window that stays unexposed (minimised, say) holds the box back for a second at most.
class ShowWhenPlaced final : public QObject {
public:
    static void run(QWidget* window, std::function<void()> show)
    {
        QWindow* handle = window && window->isVisible() ? window->windowHandle() : nullptr;
        if (!handle || handle->isExposed()) {
            show();
            return;
        }
        new ShowWhenPlaced(handle, std::move(show));
    }

    // A window closed before it was placed still lets a waiting modal request go on.
    ~ShowWhenPlaced() override
    {
        if (show_)
            std::exchange(show_, {})();
    }

private:
    ShowWhenPlaced(QWindow* handle, std::function<void()> show) : QObject(handle), show_(std::move(show))
    {
        handle->installEventFilter(this);
        constexpr int kLongestWaitMs = 1000;
        QTimer::singleShot(kLongestWaitMs, this, [this] { showOnce(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            // After the expose event itself, by which time the window knows its place.
            QMetaObject::invokeMethod(this, [this] { showOnce(); }, Qt::QueuedConnection);
        return false;
    }

    void showOnce()
    {
        if (!show_)
            return;
        std::function<void()> show = std::exchange(show_, {});
        deleteLater();
        show();
    }

    std::function<void()> show_;
};

} // namespace

void TQKitDialogResponder::present(const TQKitAlertRequest& request, Completion done)
{
    QWidget* window = request.parent ? request.parent->window() : nullptr;
    auto codes = std::make_shared<QHash<QAbstractButton*, int>>();
    QMessageBox* box = makeBox(request, window, *codes);
    if (!window || !TQKitWindowSheet::of(window)->attach(box))
        box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);

    // The answer is given exactly once: when the box finishes, or, should it be destroyed
    // unanswered (its window closed), as if Escape had been pressed.
    auto answered = std::make_shared<bool>(false);
    const int escapeCode = request.escapeCode();
    const QPointer<QWidget> accessoryView = request.accessoryView;
    QObject::connect(box, &QDialog::finished, box, [box, codes, answered, done, accessoryView] {
        if (*answered)
            return;
        *answered = true;
        if (accessoryView) {
            // The accessory view belongs to the caller: it must outlive the box.
            accessoryView->hide();
            accessoryView->setParent(nullptr);
        }
        TQKitAlertAnswer answer;
        answer.button = codes->value(box->clickedButton(), codes->value(box->escapeButton()));
        answer.suppressed = box->checkBox() && box->checkBox()->isChecked();
        box->deleteLater();
        done(answer);
    });
    QObject::connect(box, &QObject::destroyed, QCoreApplication::instance(), [answered, done, escapeCode] {
        if (*answered)
            return;
        *answered = true;
        done(TQKitAlertAnswer{escapeCode, false});
    });

    const QPointer<QMessageBox> shownBox = box;
    const auto show = [shownBox, shown = request.shown, modal = request.modal] {
        if (!shownBox)
            return;
        if (shown)
            QMetaObject::invokeMethod(shownBox, shown, Qt::QueuedConnection);
        if (modal)
            shownBox->exec();
        else
            shownBox->open();
    };
    if (!request.modal) {
        ShowWhenPlaced::run(window, show);
        return;
    }
    // A modal request returns only once answered: the wait for the window is a loop of its own.
    QEventLoop placed;
    bool waiting = true;
    ShowWhenPlaced::run(window, [&placed, &waiting] {
        waiting = false;
        placed.quit();
    });
    if (waiting)
        placed.exec();
    show();
}
