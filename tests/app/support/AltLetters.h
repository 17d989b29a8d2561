#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace sonvale::test {

// Every check box, radio button and label that names a control (its buddy) under `root` answers to
// an Alt letter that no other has (nor `lettersTaken`, those of controls shown beside it), and a
// label with a letter names a control; Alt with a label's letter moves the focus to its control,
// where that control can take it. `root`'s window must be the active one. Check boxes are not
// pressed: their letter would change what they hold.
inline void expectOwnAltLetters(QWidget* root, const std::string& what, const QString& lettersTaken = {})
{
    QString letters = lettersTaken.toLower();
    for (QWidget* control : root->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(control);
        const bool plainLabel = label && (label->textFormat() == Qt::PlainText ||
                                          (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text())));
        const bool letteredLabel = plainLabel && !QKeySequence::mnemonic(label->text()).isEmpty();
        if (letteredLabel && !label->buddy())
            ADD_FAILURE() << what << ": \"" << label->text().toStdString() << "\" has an Alt letter but names no control";
        if (!(label && label->buddy()) && !qobject_cast<QCheckBox*>(control) && !qobject_cast<QRadioButton*>(control))
            continue;
        const QString text = label ? label->text() : static_cast<const QAbstractButton*>(control)->text();
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty()) {
            ADD_FAILURE() << what << ": no Alt letter in \"" << text.toStdString() << "\"";
            continue;
        }
        const QChar letter = QChar(key[0].key()).toLower();
        EXPECT_FALSE(letters.contains(letter)) << what << ": \"" << text.toStdString() << "\" shares its letter";
        letters += letter;
        QWidget* buddy = label ? label->buddy() : nullptr;
        if (buddy && buddy->isEnabled() && buddy->isVisible() && buddy->focusPolicy() != Qt::NoFocus) {
            QTest::keySequence(root->window(), key);
            EXPECT_EQ(QApplication::focusWidget(), buddy) << what << ": Alt letter of \"" << text.toStdString() << "\"";
        }
    }
}

} // namespace sonvale::test
