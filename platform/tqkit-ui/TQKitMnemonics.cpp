/*
 * Picks keyboard accelerator letters, marked with '&', for check boxes, radio buttons and buddy
 * labels that have none. TQKitAssignMnemonics first collects the letters already marked on every
 * button and every plain-text buddy label under the root. It then hands each unmarked candidate to
 * TQKitTextWithMnemonic, which marks a free letter and adds it to the shared taken set so later
 * widgets avoid it.
 */
#include "platform/tqkit-ui/TQKitMnemonics.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace {

// The marked letter of `text`, lower case, or a null character when it has none ("&&" is a
// plain ampersand).
QChar markedLetter(const QString& text)
{
    // The loop stops one character before the end, so a trailing lone '&' marks nothing.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) != u'&')
            return text.at(i + 1).toLower();
        // Skips the second '&' of "&&", so the marked letter of "A&&B&c" is c.
        ++i;
    }
    return {};
}

bool takesMnemonic(const QWidget* widget)
{
    return qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget);
}

} // namespace

QChar TQKitMnemonicLetter(const QString& text) { return markedLetter(text); }

QString TQKitTextWithMnemonic(const QString& text, QString& taken)
{
    if (!markedLetter(text).isNull())
        return text;
    qsizetype chosen = -1;
    // The first pass takes only word initials and the second any letter. With taken "s", "Save as"
    // becomes "Save &as" in the first pass.
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar letter = text.at(i);
            const bool initial = i == 0 || !text.at(i - 1).isLetterOrNumber();
            // Only ASCII letters qualify; digits and accented letters are never marked.
            if (letter.isLetter() && letter.unicode() < 128 && (pass == 1 || initial) &&
                !taken.contains(letter.toLower())) {
                chosen = i;
                break;
            }
        }
    }
    if (chosen < 0)
        return text;
    // taken grows in place, which is how TQKitAssignMnemonics keeps later widgets from reusing
    // this letter.
    taken += text.at(chosen).toLower();
    QString marked = text;
    return marked.insert(chosen, u'&');
}

void TQKitAssignMnemonics(QWidget* root, const QString& lettersTaken)
{
    if (!root)
        return;
    // A label lends its letter to the control it names.
    const QList<QAbstractButton*> buttons = root->findChildren<QAbstractButton*>();
    QList<QLabel*> labels = root->findChildren<QLabel*>();
    // Labels without a buddy, empty labels and labels whose text is or may be rich are dropped
    // before any letter is counted or assigned.
    labels.removeIf([](const QLabel* label) {
        return !label->buddy() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
               (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    });
    QString taken = lettersTaken.toLower();
    // Every existing mark is gathered before any new letter is chosen, so an already marked widget
    // keeps its letter. Marks on all buttons count, though only check boxes and radio buttons
    // receive new ones.
    for (const QAbstractButton* button : buttons) {
        if (const QChar letter = markedLetter(button->text()); !letter.isNull())
            taken += letter;
    }
    for (const QLabel* label : labels) {
        if (const QChar letter = markedLetter(label->text()); !letter.isNull())
            taken += letter;
    }
    for (QAbstractButton* button : buttons) {
        if (takesMnemonic(button) && !button->text().isEmpty())
            button->setText(TQKitTextWithMnemonic(button->text(), taken));
    }
    for (QLabel* label : labels)
        label->setText(TQKitTextWithMnemonic(label->text(), taken));
}
