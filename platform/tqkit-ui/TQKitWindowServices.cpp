#include "platform/tqkit-ui/TQKitWindowServices.h"

#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit/TQKitSettings.h"

#include <algorithm>

#include <QApplication>
#include <QRect>
#include <QFontMetrics>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

void TQKitForEachWindow(const std::function<void(QWidget* window)>& visit)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
            continue;
        visit(widget);
    }
}

QWidget* TQKitFrontWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* shown = nullptr;
    QWidget* mainWindow = nullptr;
    TQKitForEachWindow([&](QWidget* window) {
        if (!shown)
            shown = window;
        if (!mainWindow && window->inherits("QMainWindow"))
            mainWindow = window;
    });
    return mainWindow ? mainWindow : shown;
}

bool TQKitWindowIsShown(QWidget* window) { return window && window->isVisible() && !window->isMinimized(); }

void TQKitWindowSetStayInFront(QWidget* window, bool inFront)
{
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == inFront)
        return;
    const bool shown = window->isVisible();
    const bool placed = shown || window->testAttribute(Qt::WA_Moved);
    const QPoint inside = window->geometry().topLeft();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, inFront);
    // The new flags take a new native window, which Qt puts back by the corner of its frame: of a
    // window not shown yet, and at first of the new one, that corner is taken for the inside's, so
    // the window would come back a border and a title bar away. Its inside goes back where it was.
    if (placed)
        TQKitWindowMoveTo(window, inside);
    if (shown)
        window->show(); // changing the flags hides a window
}

void TQKitViewSetBackground(QWidget* view, int red, int green, int blue)
{
    if (!view)
        return;
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)));
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}

QPoint TQKitPointOnAvailableScreen(QPoint topLeft)
{
    constexpr QSize kGrabbableCorner{120, 40};
    const QRect corner(topLeft, kGrabbableCorner);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(corner))
            return topLeft;
    }
    const QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return topLeft;
    const QRect area = screen->availableGeometry();
    return {std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - kGrabbableCorner.width())),
            std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - kGrabbableCorner.height()))};
}

void TQKitWindowMoveTo(QWidget* window, QPoint topLeft)
{
    if (!window)
        return;
    const QRect wanted(TQKitPointOnAvailableScreen(topLeft), window->size());
    window->setGeometry(wanted);
    // A hidden widget keeps a new place to itself, and asks none when shown if its native window
    // is there already, as after a move by the window manager. A native window the program never
    // placed is then mapped without a place of its own, and the window manager places it anew.
    if (QWindow* native = window->windowHandle())
        native->setGeometry(wanted);
}

void TQKitWindowRememberPosition(const QWidget* window, const char* section, const char* key)
{
    if (!window)
        return;
    // The inside's corner: the frame is the window manager's, unknown until a window is shown.
    const QPoint at = window->geometry().topLeft();
    TQKitSettingWriteText(section, key, u"{%1, %2}"_s.arg(at.x()).arg(at.y()).toUtf8().constData());
}

bool TQKitWindowRestorePosition(QWidget* window, const char* section, const char* key)
{
    static const QRegularExpression stored(u"^\\{(-?\\d+), (-?\\d+)\\}$"_s);
    const QRegularExpressionMatch point = stored.match(QString::fromStdString(TQKitSettingReadText(section, key, "")));
    if (!window || !point.hasMatch())
        return false;
    TQKitWindowMoveTo(window, QPoint(point.captured(1).toInt(), point.captured(2).toInt()));
    return true;
}

void TQKitWindowCenterOnScreen(QWidget* window)
{
    if (!window)
        return;
    const QScreen* screen = window->isVisible() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(TQKitPointOnAvailableScreen(frame.topLeft()));
}

namespace {

// `at` moved as little as needed for a frame of `size` to lie inside `area` (its top-left corner
// inside when it is larger).
QPoint clampedInto(const QRect& area, const QSize& size, QPoint at)
{
    return {std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
            std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()))};
}

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect both = a.intersected(b);
    return both.isValid() ? qint64(both.width()) * both.height() : 0;
}

} // namespace

QPoint TQKitCascadeTopLeft(const QRect& area, const QSize& frameSize, const QRect& avoid, const QRect& newest)
{
    constexpr int kStep = 24;
    constexpr int kGap = 8;
    QPoint start = clampedInto(area, frameSize, area.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2));
    QPoint step(kStep, kStep);
    if (avoid.isValid()) {
        // Beside it: right, left, below, above; the first where the frame fits whole. Where none
        // does, the one that covers the least of it, moved onto the area.
        const int top = std::max(area.top(), avoid.top());
        const int left = std::max(area.left(), avoid.left());
        const struct {
            QPoint at;
            QPoint step;
        } sides[] = {
            {{avoid.right() + 1 + kGap, top}, {kStep, kStep}},
            {{avoid.left() - kGap - frameSize.width(), top}, {-kStep, kStep}},
            {{left, avoid.bottom() + 1 + kGap}, {kStep, kStep}},
            {{left, avoid.top() - kGap - frameSize.height()}, {kStep, -kStep}},
        };
        qint64 least = -1;
        for (const auto& side : sides) {
            const QPoint at = clampedInto(area, frameSize, side.at);
            const qint64 covered = overlap(QRect(at, frameSize), avoid);
            if (least >= 0 && covered >= least)
                continue;
            least = covered;
            start = at;
            step = side.step;
            if (covered == 0 && at == side.at)
                break;
        }
    }
    QPoint at = start;
    if (newest.isValid()) {
        // A step on never covers more of `avoid` than the first place does.
        const QRect stepped(newest.topLeft() + step, frameSize);
        if (area.contains(stepped) && overlap(stepped, avoid) <= overlap(QRect(start, frameSize), avoid))
            at = stepped.topLeft();
    }
    // A window larger than the area keeps its title bar on it.
    return clampedInto(area, frameSize, at);
}

int TQKitTextHeight(const QString& text, const QFont& font, int width)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

void TQKitUpdateWindowSetup(QWidget* window)
{
    if (!window)
        return;
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_QuitOnClose, false);
}
