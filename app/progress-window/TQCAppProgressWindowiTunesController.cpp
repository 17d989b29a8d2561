/*
 * Builds and keeps the options view shown when converted files are sent to the music player: an
 * editable playlist combo box and a checkbox to close the progress window when done, both parented
 * to a widget the controller owns. The constructor reads both values from the "TQCSetting"
 * settings section and starts an asynchronous load of the player's playlist names. commitEditing
 * writes the current choices back, with a blank name replaced by the application's name. A Show
 * event filter hands the combo box the keyboard each time the view appears.
 */
#include "app/progress-window/TQCAppProgressWindowiTunesController.h"

#include "platform/tqkit-ui/TQKitAccessibility.h"
#include "platform/tqkit-ui/TQKitApplicationFacts.h"
#include "platform/tqkit-ui/TQKitMusicApp.h"
#include "platform/tqkit/TQKitSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char kSection[] = "TQCSetting";
constexpr char kPlaylistNameKey[] = "iTunesPlayListName";
constexpr char kCloseWindowKey[] = "CloseWindowWhenSendToiTunedCompleted";
// A stored name longer than this is cut when the constructor reads it.
constexpr int kNameLimit = 259;

} // namespace

// Runs on each Show of the view; selecting all the text lets the first keystroke replace the name.
// The base call returns false, so the event still reaches the view.
bool TQCAppProgressWindowiTunesController::FocusOnShow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && combo) {
        combo->setFocus(Qt::OtherFocusReason);
        if (combo->lineEdit())
            combo->lineEdit()->selectAll();
    }
    return QObject::eventFilter(watched, event);
}

TQCAppProgressWindowiTunesController::TQCAppProgressWindowiTunesController()
    : view_(std::make_unique<QWidget>()), comboboxPlaylists_(new QComboBox(view_.get())),
      checkboxCloseButtonWhenCompleted_(new QCheckBox(u"Close Progress Window when completed"_s, view_.get()))
{
    focusOnShow_.combo = comboboxPlaylists_;
    view_->setObjectName(u"musicExportOptions"_s);
    auto* layout = new QVBoxLayout(view_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(comboboxPlaylists_);
    layout->addWidget(checkboxCloseButtonWhenCompleted_);
    comboboxPlaylists_->setEditable(true);
    // NoInsert keeps Enter from adding the typed text to the list.
    comboboxPlaylists_->setInsertPolicy(QComboBox::NoInsert);
    // Enter keeps the name as typed, a new playlist's included: no completion to a longer name of
    // the player's, and no jump to one that differs only in case. The list offers the names.
    comboboxPlaylists_->setCompleter(nullptr);
    comboboxPlaylists_->setDuplicatesEnabled(true);
    comboboxPlaylists_->setMinimumWidth(260);

    // An empty or missing setting falls back to the application's name.
    QString name = QString::fromStdString(TQKitSettingReadText(kSection, kPlaylistNameKey, "")).left(kNameLimit);
    comboboxPlaylists_->setEditText(name.isEmpty() ? playlistDefaultName() : name);
    // The names come from a worker; what was typed meanwhile stays.
    TQKitMusicPlaylistNamesLoad(comboboxPlaylists_, [combo = comboboxPlaylists_](const QStringList& names, const QString&) {
        // Adding items can replace the combo box's edit text with an item, so the text is saved
        // first and put back after.
        const QString typed = combo->currentText();
        combo->addItems(names);
        combo->setEditText(typed);
    });
    // Any non-zero stored value counts as checked; commitEditing stores "1" or "0".
    checkboxCloseButtonWhenCompleted_->setChecked(TQKitSettingReadInt(kSection, kCloseWindowKey, 0) != 0);

    const QString music = TQKitMusicAppName();
    TQKitSetAccessibilityLabel(comboboxPlaylists_, u"%1 Playlist"_s.arg(music));
    TQKitSetAccessibilityHelp(comboboxPlaylists_, u"%1 playlist where converted files should be sent"_s.arg(music));
    TQKitSetAccessibilityHelp(checkboxCloseButtonWhenCompleted_,
                              u"Close this and Progress Window after converted files have been sent to the %1"_s.arg(music));
    // The playlist takes the keyboard as soon as the alert shows the view.
    view_->installEventFilter(&focusOnShow_);
}

TQCAppProgressWindowiTunesController::~TQCAppProgressWindowiTunesController() = default;

QString TQCAppProgressWindowiTunesController::playlistName() const
{
    // Whitespace-only text counts as empty, so the application's name is used, as in the
    // constructor.
    const QString name = comboboxPlaylists_->currentText().trimmed();
    return name.isEmpty() ? playlistDefaultName() : name;
}

QString TQCAppProgressWindowiTunesController::playlistDefaultName() { return TQKitApplicationName(); }

bool TQCAppProgressWindowiTunesController::closeWindowWhenCompleted() const
{
    return checkboxCloseButtonWhenCompleted_->isChecked();
}

// Always returns true. The name saved is the one playlistName gives, so a blank field stores the
// application's name rather than nothing.
bool TQCAppProgressWindowiTunesController::commitEditing()
{
    savePlaylistName(playlistName());
    TQKitSettingWriteText(kSection, kCloseWindowKey, closeWindowWhenCompleted() ? "1" : "0");
    return true;
}

void TQCAppProgressWindowiTunesController::savePlaylistName(const QString& name)
{
    // An empty name leaves the stored one as it is.
    if (!name.isEmpty())
        TQKitSettingWriteText(kSection, kPlaylistNameKey, name.toUtf8().constData());
}
