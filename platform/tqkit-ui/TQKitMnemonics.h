#pragma once

#include <QString>

class QWidget;

// Alt letters for controls that were given none, as desktops expect of every check box. Main thread.

// `text` (a control's text, where "&&" stands for an ampersand) with an Alt letter marked, chosen among the letters not in `taken`: the first free
// initial of a word, else the first free letter. The chosen letter (lower case) is added to
// `taken`. A text that already has one, or has no free letter, comes back as it is.
QString TQKitTextWithMnemonic(const QString& text, QString& taken);

// The Alt letter marked in `text`, lower case, or a null character when it has none.
QChar TQKitMnemonicLetter(const QString& text);

// Gives every check box, radio button and label that names a control (its buddy) under `root` an
// Alt letter of its own, leaving those that have one (their letters stay taken), the letters of
// `lettersTaken` (those of controls shown beside `root`) and any other control alone. Safe to call
// again after more controls were added or a text changed.
void TQKitAssignMnemonics(QWidget* root, const QString& lettersTaken = {});
