/*
 * Keeps text as runs, each with an optional font, a foreground and a background colour, and
 * measures and paints them side by side. Menu items can show such titles. A title is stored on its
 * QAction as a dynamic property, and the action's text is set to the runs' joined plain text. A
 * menu opted in through TQKitMenuShowAttributedTitles paints with one shared proxy style. That
 * style lets the base style draw each item without its label, paints the runs in its place, and
 * widens the item by the gap between the runs' width and the plain text's width.
 */
#include "platform/tqkit-ui/TQKitAttributedString.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

// Dynamic property name on the QAction under which the setter stores the title and the reader
// below looks for it.
constexpr char kTitleProperty[] = "tqkitAttributedTitle";
// Corner radius in pixels of the rounded chip drawn behind a run whose background colour is valid.
constexpr int kChipRadius = 4;

QFont runFont(const TQKitAttributedString::Run& run, const QFont& defaultFont)
{
    // A run with no font of its own uses the caller's font, which is the item's font when a menu
    // paints.
    return run.font.value_or(defaultFont);
}

// Menu items draw their attributed titles through this style: the base style draws the item
// (highlight, check mark, submenu arrow) without text, then the runs are drawn where the base style
// would have put the text.
class AttributedMenuStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Only a CE_MenuItem for which an attributed title is found takes the custom path; every
        // other element, and untitled items, go to the base style unchanged.
        const std::optional<TQKitAttributedString> title = element == CE_MenuItem ? titleAt(item, widget)
                                                                                   : std::nullopt;
        if (!title) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The copy with the text cleared lets the base style paint the highlight, check mark and
        // arrow but no label.
        QStyleOptionMenuItem bare = *item;
        bare.text.clear();
        QProxyStyle::drawControl(element, &bare, painter, widget);
        const int left = textLeft(*item, widget);
        // The runs start where the base style would start its text and stop short of the reserved
        // shortcut column.
        QRect textRect = item->rect.adjusted(left, 0, -(item->reservedShortcutWidth + 12), 0);
        // A selected but disabled item paints its runs in the plain Text colour rather than
        // HighlightedText.
        const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
        title->draw(painter, textRect, item->font, item->palette, selected);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item)
            return result;
        if (const std::optional<TQKitAttributedString> title = titleOf(item, widget)) {
            const QFontMetrics metrics(item->font);
            // Example: plain text measuring 60 pixels and runs measuring 75 widen the item by 15;
            // a shorter attributed title narrows it.
            result.rwidth() += title->width(item->font) - metrics.horizontalAdvance(item->text);
        }
        return result;
    }

private:
    // The action an item being drawn stands for: the item of the menu at the option's rectangle.
    static std::optional<TQKitAttributedString> titleAt(const QStyleOptionMenuItem* item, const QWidget* widget)
    {
        const auto* menu = qobject_cast<const QMenu*>(widget);
        if (!item || !menu || !item->rect.isValid())
            return std::nullopt;
        // Hit-tests the centre of the item's rectangle to find the action it stands for.
        if (QAction* action = menu->actionAt(item->rect.center()))
            return TQKitMenuItemAttributedTitle(action);
        return std::nullopt;
    }

    // The action an item being measured stands for, found by its text: the menu measures with its
    // own rectangle in the option, which says nothing of the item.
    static std::optional<TQKitAttributedString> titleOf(const QStyleOptionMenuItem* item, const QWidget* widget)
    {
        const auto* menu = qobject_cast<const QMenu*>(widget);
        if (!item || !menu)
            return std::nullopt;
        for (QAction* action : menu->actions()) {
            // The first action whose text equals the option's text and that carries a title wins.
            if (action->text() == item->text)
                if (std::optional<TQKitAttributedString> title = TQKitMenuItemAttributedTitle(action))
                    return title;
        }
        return std::nullopt;
    }

    // Where the base style starts the text of an item like `item`: found once per item geometry by
    // letting it draw a bar in a known colour.
    int textLeft(const QStyleOptionMenuItem& item, const QWidget* widget) const
    {
        // Example: height 24, maxIconWidth 16, checkType 0 gives (24 << 32) | (16 << 8) | 0; items
        // that share these three values reuse one measurement, and the cache is never cleared.
        const quint64 key = (quint64(item.rect.height()) << 32) | (quint64(item.maxIconWidth) << 8) |
                            quint64(item.checkType);
        if (const auto found = textLefts_.constFind(key); found != textLefts_.cend())
            return *found;
        QStyleOptionMenuItem probe = item;
        // At the origin and unselected, the image's x coordinate is the offset inside the item,
        // and no highlight tints the probe.
        probe.rect.moveTo(0, 0);
        probe.state &= ~State_Selected;
        // A solid block glyph painted red in all three text roles, whichever role the base style
        // draws the label with.
        probe.text = QStringLiteral("\u2588");
        for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            probe.palette.setColor(role, Qt::red);
        QImage image(probe.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter imagePainter(&image);
            QProxyStyle::drawControl(CE_MenuItem, &probe, &imagePainter, widget);
        }
        // Used when no red pixel turns up.
        int left = 8;
        // Columns are scanned left to right; the first column holding a strongly red, opaque pixel
        // marks the text's left edge.
        for (int x = 0, found = false; x < image.width() && !found; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60 && pixel.alpha() > 200) {
                    left = x;
                    found = true;
                    break;
                }
            }
        }
        textLefts_.insert(key, left);
        return left;
    }

    mutable QHash<quint64, int> textLefts_;
};

// One style is shared by every menu and parented to the application, so it dies with it; the
// QPointer makes a new one if it has gone.
AttributedMenuStyle* menuStyle()
{
    static QPointer<AttributedMenuStyle> style;
    if (!style) {
        style = new AttributedMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void TQKitAttributedString::append(const QString& text, const std::optional<QFont>& font,
                                   const QColor& foreground, const QColor& background)
{
    // Empty text adds no run, so no run ever holds an empty string.
    if (!text.isEmpty())
        runs.append(Run{text, font, foreground, background});
}

QString TQKitAttributedString::plainText() const
{
    QString text;
    for (const Run& run : runs)
        text += run.text;
    return text;
}

int TQKitAttributedString::width(const QFont& defaultFont) const
{
    int total = 0;
    for (const Run& run : runs)
        total += QFontMetrics(runFont(run, defaultFont)).horizontalAdvance(run.text);
    return total;
}

void TQKitAttributedString::draw(QPainter* painter, const QRect& rect, const QFont& defaultFont,
                                 const QPalette& palette, bool selected) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The total width is needed before drawing so that right and centre alignment can place the
    // first run.
    const int total = width(defaultFont);
    int x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - total;
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - total) / 2;
    // Runs with no valid foreground of their own use this colour.
    const QColor plain = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    for (const Run& run : runs) {
        const QFont font = runFont(run, defaultFont);
        const QFontMetrics metrics(font);
        const int runWidth = metrics.horizontalAdvance(run.text);
        const QRect runRect(x, rect.top(), runWidth, rect.height());
        if (run.background.isValid()) {
            // Example: rect height 24 and font height 16 give a chip 18 high, starting 3 below the
            // top; the chip never grows taller than the rect.
            const int chipHeight = qMin(rect.height(), metrics.height() + 2);
            const QRectF chip(runRect.left(), rect.top() + (rect.height() - chipHeight) / 2.0, runWidth, chipHeight);
            QPainterPath path;
            path.addRoundedRect(chip, kChipRadius, kChipRadius);
            painter->fillPath(path, run.background);
        }
        painter->setFont(font);
        painter->setPen(run.foreground.isValid() ? run.foreground : plain);
        // Each run is drawn single-line in a box exactly its own width, and x then advances by
        // that width, so the runs abut.
        painter->drawText(runRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, run.text);
        x += runWidth;
    }
    // Gives the caller back its font, pen and render hints.
    painter->restore();
}

void TQKitMenuItemSetAttributedTitle(QAction* item, const TQKitAttributedString& title)
{
    if (!item)
        return;
    // An empty title removes the property, so the style treats the item as plain; the item's text
    // stays as it was.
    if (title.isEmpty()) {
        item->setProperty(kTitleProperty, QVariant());
        return;
    }
    // The plain text set alongside it is what the base style measures and what titleOf matches
    // against.
    item->setProperty(kTitleProperty, QVariant::fromValue(title));
    // "&" would otherwise mark a mnemonic in the plain text.
    item->setText(title.plainText().replace(u'&', QStringLiteral("&&")));
}

std::optional<TQKitAttributedString> TQKitMenuItemAttributedTitle(const QAction* item)
{
    const QVariant title = item ? item->property(kTitleProperty) : QVariant();
    // A null item or a missing property gives an invalid QVariant, which fails canConvert and
    // yields nullopt.
    if (!title.canConvert<TQKitAttributedString>())
        return std::nullopt;
    return title.value<TQKitAttributedString>();
}

void TQKitMenuShowAttributedTitles(QMenu* menu)
{
    // Setting the style only when it differs keeps repeated calls from re-applying it.
    if (menu && menu->style() != menuStyle())
        menu->setStyle(menuStyle());
}
