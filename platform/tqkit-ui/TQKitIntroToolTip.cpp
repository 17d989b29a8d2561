/*
 * Offers one-time introductory tips anchored to a widget, counting offers and showings per
 * identifier in the settings section. A tip is shown only once the offer count passes the
 * description's ITTDelayShows value; after that it is marked shown and never offered again. One
 * tip is on screen at a time, tracked by currentTip. The tip's default button closes it and runs
 * the caller's action after a short delay.
 */
#include "platform/tqkit-ui/TQKitIntroToolTip.h"

#include "platform/tqkit/TQKitSettings.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char kSection[] = "TQKitIntroToolTips";
constexpr int kActionDelayMs = 300;

// The tip on screen; one at a time, so the offers of others wait until it has gone.
QPointer<QFrame> currentTip;

// Example: identifier "export" with ".shown" gives the settings key "export.shown".
std::string key(const QString& identifier, const char* suffix) { return (identifier + QString::fromLatin1(suffix)).toStdString(); }

QFrame* buildTip(QWidget* anchor, const QVariantMap& description, const std::function<void()>& action)
{
    // A tool-tip window owned by the anchor; WA_DeleteOnClose frees it on close, which empties
    // currentTip.
    auto* tip = new QFrame(anchor, Qt::ToolTip);
    tip->setObjectName(u"introToolTip"_s);
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(tip);
    if (const QString title = description.value(u"title"_s).toString(); !title.isEmpty()) {
        auto* heading = new QLabel(u"<b>%1</b>"_s.arg(title.toHtmlEscaped()), tip);
        heading->setObjectName(u"introToolTipTitle"_s);
        layout->addWidget(heading);
    }
    auto* message = new QLabel(description.value(u"message"_s).toString(), tip);
    message->setWordWrap(true);
    message->setMaximumWidth(280);
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const QString defaultButton = description.value(u"defaultButton"_s).toString();
    if (!defaultButton.isEmpty()) {
        auto* run = new QPushButton(defaultButton, tip);
        QObject::connect(run, &QPushButton::clicked, tip, [tip, action] {
            tip->close();
            if (action)
                QTimer::singleShot(kActionDelayMs, tip->parentWidget(), action);
        });
        buttons->addWidget(run);
    }
    auto* close = new QPushButton(u"Close"_s, tip);
    QObject::connect(close, &QPushButton::clicked, tip, &QWidget::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    return tip;
}

} // namespace

bool TQKitShowIntroToolTip(QWidget* anchor, const QString& identifier, const QVariantMap& description,
                           std::function<void()> action)
{
    // These refusals happen before the counter below, so they do not count as offers.
    if (!anchor || identifier.isEmpty() || !anchor->isVisible() || (currentTip && currentTip->isVisible()))
        return false;
    if (TQKitSettingReadInt(kSection, key(identifier, ".shown").c_str(), 0) != 0)
        return false;
    const int offered = TQKitSettingReadInt(kSection, key(identifier, ".offered").c_str(), 0) + 1;
    TQKitSettingWriteInt(kSection, key(identifier, ".offered").c_str(), offered);
    // Example: with ITTDelayShows 2, the first two offers return false and the third shows the
    // tip; a missing value reads as 0, so the first offer shows it.
    if (offered <= description.value(u"ITTDelayShows"_s).toInt())
        return false;
    // Marked shown before the tip appears, so it is never offered again even if it is closed at
    // once.
    TQKitSettingWriteInt(kSection, key(identifier, ".shown").c_str(), 1);
    QFrame* tip = buildTip(anchor, description, action);
    currentTip = tip;
    tip->adjustSize();
    // The tip points below the middle of the part of the anchor it explains.
    const QRect from = description.value(u"fromViewRect"_s).toRect();
    const QRect target = from.isValid() ? from : anchor->rect();
    tip->move(anchor->mapToGlobal(QPoint(target.center().x(), target.bottom() + 5)));
    tip->show();
    return true;
}

bool TQKitIntroToolTipWasShown(const QString& identifier)
{
    // An empty identifier is never reported as shown.
    return !identifier.isEmpty() && TQKitSettingReadInt(kSection, key(identifier, ".shown").c_str(), 0) != 0;
}
