#pragma once

#include "platform/tqkit-ui/TQKitSource.h"

#include <QFileDialog>
#include <QStringList>

// An open panel that chooses several files and folders at once. Qt's own dialogs choose either
// files or one folder, so this is Qt's non-native dialog with its own accept: the entries selected
// in the list, folders and files alike, are the choice; with none selected, the names typed in the
// file name field that exist. A double click still opens a folder, and so does a folder's name
// typed in the file name field and confirmed there. Main thread only.
class TQKitOpenPanel final : public QFileDialog {
    Q_OBJECT

public:
    // `prompt` is the accept button's label.
    TQKitOpenPanel(QWidget* parent, const QString& message, const QString& prompt);

    // The chosen files and folders once the panel was accepted. The dialog names them by text, as
    // its file list shows them; each becomes the bytes of its path here.
    TQKitSources chosenFiles() const { return chosenFiles_; }

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Absolute paths of the entries selected in the dialog's file list.
    QStringList selectedEntries() const;
    void keepAcceptButtonEnabled();
    // Goes into the folder named in the file name field while the user is typing there.
    bool openTypedFolder();

    const QString prompt_;
    TQKitSources chosenFiles_;
    bool watchingSelection_ = false;
};
