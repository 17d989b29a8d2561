/*
 * Provides the Tags settings page: a group of tag and artwork options, a Lyrebook group shown only
 * when Lyrebook is offered, and the page's toolbar icon and tooltip. loadView builds the widgets,
 * routes every check box and popup to one handler, and then sets the help texts, loads the stored
 * tag settings and registers a settings observer so that outside changes reload the controls. Each
 * user change saves the whole record, recomputes which controls are enabled, and for two options
 * may show a popover. While transferTags_ is null the view is not built, and the loading, saving
 * and enabling methods return early in that case.
 */
#include "app/preferences/TQCAppPreferencesPanelTags.h"

#include "app/controls/TQLyrebook.h"
#include "app/controls/TQNSTextFieldLink.h"
#include "platform/tqkit-ui/TQKitAccessibility.h"
#include "platform/tqkit-ui/TQKitAlertRequest.h"
#include "platform/tqkit-ui/TQKitMainThread.h"
#include "platform/tqkit-ui/TQKitPopover.h"
#include "platform/tqkit-ui/TQKitPopoverMessage.h"
#include "platform/tqkit/TQKitTagSettingsObserver.h"
#include "platform/tqkit/TQTagSettingsRecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The artwork-format items in the order of the stored index: 0 JPEG, 1 PNG.
const QString kArtworkFormats[] = {u"JPEG"_s, u"PNG"_s};

// Small factories that only create a widget under its parent and give it an object name, so each
// control can be looked up by that name.
QCheckBox* checkBox(const QString& title, const QString& name, QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(name);
    return box;
}

// Says, under the option, which facts of a file go to which service; nothing is sent without it.
QLabel* networkServicesNote(const QCheckBox* option, QWidget* parent)
{
    auto* note = new QLabel(u"For files whose results would lack a tag or a cover: their artist, title, album and "
                            u"track number go to MusicBrainz (from their tags, transferred or not, or their names), the "
                            u"release found to the Cover Art Archive for its cover, and, where this build has an "
                            u"AcoustID key, a fingerprint of the sound to AcoustID. With tags not transferred, the "
                            u"results carry what the services answer, not the files' own tags."_s,
                            parent);
    note->setObjectName(u"networkServicesNote"_s);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    const QStyle* style = option->style();
    // The indent equals the style's check-box indicator width plus its label spacing, so the
    // note's text starts under the option's label text and not under its box.
    note->setIndent(style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    return note;
}

QComboBox* popUp(const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// Runs when the page is destroyed, so a pending observer call cannot reach a deleted page.
TQCAppPreferencesPanelTags::~TQCAppPreferencesPanelTags()
{
    // Waits for a call that is running; a newer page's registration is left alone.
    TQKitTagSettingsObserverClear(observerRegistration_);
}

QIcon TQCAppPreferencesPanelTags::toolbarItemImage() const
{
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
}

QString TQCAppPreferencesPanelTags::toolbarItemTooltip() const
{
    return u"Tags\n\nOptions related to tags management, such as transfer tags from source files, loading missing tags "
           u"from network services and integration with Lyrebook."_s;
}

// --- View ----------------------------------------------------------------------------------------

QWidget* TQCAppPreferencesPanelTags::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(u"TQCAppPreferencesPanelTags"_s);
    auto* layout = new QVBoxLayout(view);

    transferTagsBox_ = new QGroupBox(u"Tags and Artwork"_s, view);
    transferTagsBox_->setObjectName(u"transferTagsBox"_s);
    auto* grid = new QGridLayout(transferTagsBox_);
    transferTags_ = checkBox(u"Transfer tags from source files"_s, u"transferTags"_s, transferTagsBox_);
    loadTagsFromPaths_ = checkBox(u"Load missing tags from file and folder names"_s, u"loadTagsFromPaths"_s,
                                  transferTagsBox_);
    loadTagsFromNetwork_ =
        checkBox(u"Load missing tags from network services"_s, u"loadTagsFromNetwork"_s, transferTagsBox_);
    artworkFormat_ = checkBox(u"Convert artwork to:"_s, u"artworkFormat"_s, transferTagsBox_);
    artworkFormatPopup_ = popUp(u"artworkFormatPopup"_s, transferTagsBox_);
    // Items are appended in array order, and the popup index is stored as is in
    // artworkFormatIndex.
    for (const QString& format : kArtworkFormats)
        artworkFormatPopup_->addItem(format);
    artworkSize_ = checkBox(u"Limit artwork size to:"_s, u"artworkSize"_s, transferTagsBox_);
    artworkSizePopup_ = popUp(u"artworkSizePopup"_s, transferTagsBox_);
    // Sizes appear as bare numbers and are matched by text: loadSettings finds the stored size
    // with findText, and commitEditing reads it back with toInt, so the item text must stay a
    // plain number.
    for (const int32_t size : kArtworkSizes)
        artworkSizePopup_->addItem(QString::number(size));
    stripTags_ = checkBox(u"Strip all tags"_s, u"stripTags"_s, transferTagsBox_);
    int row = 0;
    grid->addWidget(transferTags_, row++, 0, 1, 2);
    grid->addWidget(loadTagsFromPaths_, row++, 0, 1, 2);
    grid->addWidget(loadTagsFromNetwork_, row++, 0, 1, 2);
    // The note takes its own full-width row directly under the network option it describes.
    grid->addWidget(networkServicesNote(loadTagsFromNetwork_, transferTagsBox_), row++, 0, 1, 2);
    grid->addWidget(artworkFormat_, row, 0);
    grid->addWidget(artworkFormatPopup_, row++, 1, Qt::AlignLeft);
    grid->addWidget(artworkSize_, row, 0);
    grid->addWidget(artworkSizePopup_, row++, 1, Qt::AlignLeft);
    grid->addWidget(stripTags_, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    lyrebookBox_ = new QGroupBox(u"Lyrebook"_s, view);
    lyrebookBox_->setObjectName(u"lyrebookBox"_s);
    auto* lyrebook = new QHBoxLayout(lyrebookBox_);
    launchLyrebook_ = checkBox(u"Launch Lyrebook with converted files"_s, u"launchLyrebook"_s, lyrebookBox_);
    getLyrebookLink_ = new TQNSTextFieldLink(u"Get Lyrebook"_s, lyrebookBox_);
    getLyrebookLink_->setObjectName(u"getLyrebookLink"_s);
    getLyrebookLink_->setHyperLinkEnabled(true);
    lyrebook->addWidget(launchLyrebook_);
    lyrebook->addWidget(getLyrebookLink_);
    lyrebook->addStretch();

    layout->addWidget(transferTagsBox_);
    layout->addWidget(lyrebookBox_);
    lyrebookBox_->setVisible(TQLyrebookOffered());
    layout->addStretch();

    // All check boxes and popups share one handler that receives the sender, so it can pick the
    // popover; clicked and activated fire only on user action, so loadSettings' setChecked calls
    // do not save.
    for (QCheckBox* box : {transferTags_, loadTagsFromPaths_, loadTagsFromNetwork_, stripTags_, launchLyrebook_,
                           artworkFormat_, artworkSize_})
        connect(box, &QCheckBox::clicked, this, [this, box] { clickStubWithSaveEditing(box); });
    for (QComboBox* box : {artworkFormatPopup_, artworkSizePopup_})
        connect(box, &QComboBox::activated, this, [this, box] { clickStubWithSaveEditing(box); });
    connect(getLyrebookLink_, &TQNSTextFieldLink::clicked, this, &TQCAppPreferencesPanelTags::getLyrebookLink);

    // Runs last, after every widget exists, because the help texts and the load both dereference
    // the widget pointers.
    initTQCAppPreferencesPanelTags();
    return view;
}

void TQCAppPreferencesPanelTags::initTQCAppPreferencesPanelTags()
{
    setUpHelpTexts();
    loadSettings();
    // Drops this page's earlier registration, if any, before registering again with the page
    // itself as the context handed to settingsChanged.
    TQKitTagSettingsObserverClear(observerRegistration_);
    observerRegistration_ = TQKitTagSettingsObserverSet(&TQCAppPreferencesPanelTags::settingsChanged, this);
}

void TQCAppPreferencesPanelTags::settingsChanged(void* context)
{
    // The page outlives this call: its destructor clears the registration and waits for a running
    // call. The reload is queued with the page as its context, so it is dropped once the page is gone.
    auto* page = static_cast<TQCAppPreferencesPanelTags*>(context);
    // Qt widgets may be touched only on the main thread: on it the controls reload at once, and
    // from any other thread the reload is posted there.
    if (TQKitIsMainThread())
        page->loadSettings();
    else
        TQKitPerformOnMainThread(page, [page] { page->loadSettings(); });
}

void TQCAppPreferencesPanelTags::setUpHelpTexts()
{
    TQKitSetAccessibilityLabel(artworkFormatPopup_, u"Artwork Format"_s);
    TQKitSetAccessibilityLabel(artworkSizePopup_, u"Artwork Size"_s);
    TQKitSetAccessibilityLabel(getLyrebookLink_, u"Click on this link to install Lyrebook."_s);
    TQKitSetAccessibilityHelp(
        transferTags_,
        u"Transfer Tags\n\nCheck this option to enable transferring tags from source files to converted audio.\n\n"
        u"When this option is on, file system attributes, such as modification and access dates, and various File "
        u"Manager tags and comments, will also be transferred to destination files. A creation date cannot be set "
        u"on Linux: destination files are created when they are converted."_s);
    TQKitSetAccessibilityHelp(loadTagsFromPaths_,
                              u"Load Tags from Paths\n\nCheck this option to enable loading of missing tags from files "
                              u"and folders names of source audio files."_s);
    TQKitSetAccessibilityHelp(loadTagsFromNetwork_,
                              u"Load Tags from Network\n\nCheck this option to enable loading of missing tags from "
                              u"network services such as MusicBrainz, CoverArt and AcoustID."_s);
    TQKitSetAccessibilityHelp(artworkFormat_, u"Artwork Format\n\nCheck this option to convert artworks to the image "
                                              u"format, supported by your Audio Player."_s);
    TQKitSetAccessibilityHelp(artworkFormatPopup_,
                              u"Artwork Format\n\nSelect the image format here, supported by your Audio Player."_s);
    TQKitSetAccessibilityHelp(artworkSize_, u"Artwork Size\n\nCheck this option to limit the size of artworks, so your "
                                            u"Audio Player can display them correctly."_s);
    TQKitSetAccessibilityHelp(artworkSizePopup_,
                              u"Artwork Size\n\nChoose the maximum size of artwork supported by your Audio Player."_s);
    TQKitSetAccessibilityHelp(stripTags_,
                              u"Strip Tags\n\nCheck this option to remove all metadata from converted files completely."_s);
    TQKitSetAccessibilityHelp(launchLyrebook_,
                              u"Launch Lyrebook\n\nCheck this option to launch Lyrebook with converted files "
                              u"automatically after conversion.\n\nWith Lyrebook, you can clean up tags, rename "
                              u"converted files, and make your playlists flawless."_s);
    TQKitSetAccessibilityHelp(getLyrebookLink_,
                              u"Get Lyrebook\n\nClick on this link to install Lyrebook.\n\nWith Lyrebook, you can clean "
                              u"up tags, rename converted files, and make your playlists flawless."_s);
}

// --- Loading and saving --------------------------------------------------------------------------

void TQCAppPreferencesPanelTags::loadSettings()
{
    if (!transferTags_) // the view is not built yet
        return;
    // The record is read fresh on each load; loading never writes settings back.
    TQTagSettingsRecord record;
    TQKitTagSettingsLoad(&record);
    transferTags_->setChecked(record.transferTags);
    loadTagsFromPaths_->setChecked(record.loadTagsFromPaths);
    loadTagsFromNetwork_->setChecked(record.loadTagsFromNetwork);
    launchLyrebook_->setChecked(record.launchLyrebook);
    stripTags_->setChecked(record.stripTags);
    artworkFormat_->setChecked(record.convertArtworkFormat);
    // A stored index outside the popup's range, such as -1 or 5 with two items, shows index 0,
    // JPEG.
    const bool formatShown = record.artworkFormatIndex >= 0 && record.artworkFormatIndex < artworkFormatPopup_->count();
    artworkFormatPopup_->setCurrentIndex(formatShown ? record.artworkFormatIndex : 0);
    artworkSize_->setChecked(record.limitArtworkSize);
    // When the stored size is not one of the items, the fallback size is selected; if that is
    // missing too, the popup keeps whatever it already showed.
    int sizeIndex = artworkSizePopup_->findText(QString::number(record.maxArtworkSize));
    if (sizeIndex < 0)
        sizeIndex = artworkSizePopup_->findText(QString::number(kFallbackArtworkSize));
    if (sizeIndex >= 0)
        artworkSizePopup_->setCurrentIndex(sizeIndex);
    // Enabling depends on the check states just set, so it runs after them.
    enableControls();
}

bool TQCAppPreferencesPanelTags::commitEditing()
{
    // The base class's result is not used; this override returns true on every path, so the dialog
    // never keeps this page selected because of a failed commit here.
    TQPreferencesViewController::commitEditing();
    if (!transferTags_) // the view is not built yet
        return true;
    TQTagSettingsRecord record;
    // Starts from the stored record, so any field not set below keeps its stored value.
    TQKitTagSettingsLoad(&record);
    record.transferTags = transferTags_->isChecked();
    record.loadTagsFromPaths = loadTagsFromPaths_->isChecked();
    record.loadTagsFromNetwork = loadTagsFromNetwork_->isChecked();
    record.stripTags = stripTags_->isChecked();
    record.launchLyrebook = launchLyrebook_->isChecked();
    record.convertArtworkFormat = artworkFormat_->isChecked();
    record.artworkFormatIndex = artworkFormatPopup_->currentIndex();
    record.limitArtworkSize = artworkSize_->isChecked();
    // The size is parsed from the selected item's text; an empty popup gives empty text, which
    // toInt turns into 0.
    record.maxArtworkSize = artworkSizePopup_->currentText().toInt();
    TQKitTagSettingsSave(&record, 0);
    return true;
}

void TQCAppPreferencesPanelTags::resetPreferences()
{
    // The stored settings are reset first, and then the controls are reloaded so they show the new
    // values.
    TQKitTagSettingsReset();
    loadSettings();
}

void TQCAppPreferencesPanelTags::viewWillAppear()
{
    if (!transferTags_) // the view is not built yet
        return;
    // On appearing, only the Launch Lyrebook box is refreshed from storage; every other control
    // keeps its current state.
    TQTagSettingsRecord record;
    TQKitTagSettingsLoad(&record);
    launchLyrebook_->setChecked(record.launchLyrebook);
}

void TQCAppPreferencesPanelTags::enableControls()
{
    if (!transferTags_) // the view is not built yet
        return;
    // Strip tags disables the three tag sources, while the strip box itself is enabled on every
    // call.
    const bool strip = stripTags_->isChecked();
    stripTags_->setEnabled(true);
    for (QCheckBox* box : {transferTags_, loadTagsFromPaths_, loadTagsFromNetwork_})
        box->setEnabled(!strip);
    // A hidden Transfer box counts as off even when checked. Example: strip off, Transfer checked
    // but hidden, both load options off gives tagsPresent false, so every artwork control is
    // disabled.
    const bool tagsPresent = (transferTags_->isChecked() && !transferTags_->isHidden()) ||
                             loadTagsFromPaths_->isChecked() || loadTagsFromNetwork_->isChecked();
    const bool artwork = !strip && tagsPresent;
    artworkSize_->setEnabled(artwork);
    artworkFormat_->setEnabled(artwork);
    // Each artwork popup needs both the artwork rule above and its own check box to be checked.
    artworkSizePopup_->setEnabled(artwork && artworkSize_->isChecked());
    artworkFormatPopup_->setEnabled(artwork && artworkFormat_->isChecked());
}

void TQCAppPreferencesPanelTags::hideTransferTagsOption()
{
    // transferTags_ is dereferenced below with no null check, unlike in the other methods, so it
    // must be set once view() has returned.
    view();
    transferTags_->hide(); // the layout closes the gap
    enableControls();
}

// --- Control actions -----------------------------------------------------------------------------

void TQCAppPreferencesPanelTags::clickStubWithSaveEditing(QObject* sender)
{
    // Saves and updates the enabled controls before any popover, so the popover opens over the
    // settled state.
    commitEditing();
    enableControls();
    // A popover appears only when the user has just turned Launch Lyrebook on while Lyrebook is
    // not installed; turning the option off shows nothing.
    if (sender == launchLyrebook_ && launchLyrebook_->isChecked() && !TQLyrebookIsInstalled()) {
        const QVariantMap description{
            {u"fromView"_s, QVariant::fromValue<QObject*>(launchLyrebook_)},
            {u"fromViewRectEdge"_s, 3},
            {u"title"_s, u"Lyrebook"_s},
            {u"message"_s, u"Would you like to download and install Lyrebook?\n"_s},
            {u"defaultButton"_s, u"Continue"_s},
        };
        // The QPointer guards the answer: if the page is destroyed before the popover closes, the
        // callback does nothing.
        QPointer<TQCAppPreferencesPanelTags> self(this);
        TQKitShowPopover(description, [self](int result) {
            // Only the default button, Continue, opens the Lyrebook link; any other answer leaves
            // things as they are.
            if (self && result == kTQKitAlertDefaultButton)
                self->getLyrebookLink();
        });
    } else if (sender == loadTagsFromNetwork_ && loadTagsFromNetwork_->isChecked()) {
        // Turning network loading on shows an informational message that needs no answer; turning
        // it off shows nothing.
        TQKitShowPopoverMessage(loadTagsFromNetwork_, QString(),
                                u"\nThis option is most suitable for CD conversion.\n\nThe loading tags from the network "
                                u"can cause delays when converting big music collections."_s);
    }
}

void TQCAppPreferencesPanelTags::getLyrebookLink()
{
    TQLyrebookOpenLink();
}
