/*
 * Builds and drives the MP4 encoder options page: eight labelled pop-ups in one grid, filled from
 * fixed tables and from TQKit's per-codec bit-rate lists. load() copies a TQM4ASettingsRecord into
 * the pop-ups, and enableControls() then hides, disables, retitles and rewrites the help of
 * controls to suit the selected codec, narrowing the sample-rate menu to that codec's limits.
 * commitEditing() writes the shown values back. Every user change runs enableControls() before
 * commitEditing(), so an adjusted selection is what gets saved; a codec change first rebuilds the
 * bit-rate pop-up. The row order of kCodecs is mirrored by hard-coded indexes in
 * indexOfCodecSafe().
 */
#include "app/preferences/TQAudFormatPanelM4AController.h"

#include "app/preferences/TQAudFormatPanelPopUp.h"
#include "app/preferences/TQAudFormatPanelTexts.h"
#include "platform/tqkit-ui/TQKitPopUpButton.h"
#include "platform/tqkit/TQKitEncoderRules.h"
#include "platform/tqkit/TQM4ASettingsRecord.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// One row of the codec pop-up; its position in kCodecs is the menu index that the selection
// helpers below work with.
struct CodecRow {
    int32_t code; // 0: a separator
    const char* title;
};

// The codec pop-up's rows; for the life of the process.
constexpr std::array<CodecRow, 6> kCodecs{{
    {kTQM4ACodecAACLC, "AAC LC (Low Complexity AAC)"},
    {0, ""},
    {kTQM4ACodecAACHEv1, "AAC HE v1 (High Efficiency AAC v1)"},
    {kTQM4ACodecAACHEv2, "AAC HE v2 (High Efficiency AAC v2)"},
    {0, ""},
    {kTQM4ACodecALAC, "ALAC (Apple Lossless Audio Codec)"},
}};

// These are item values of the pop-ups set up in loadView(): 4 is 'Variable' and 1 is 'Constant'
// in Bit Rate Mode, and 4 is '32 bit' in Bit Depth, so they must change together with those item
// lists.
constexpr int32_t kVariableMode = 4;
constexpr int32_t kConstantMode = 1;
constexpr int32_t k32BitDepth = 4;

// Accessibility help texts; the '...When...' variants replace the plain ones while ALAC or AAC HE
// v2 is selected, as enableControls() decides.
const QString kCodecHelp =
    u"MP4 Codec\n\nSelect desired MP4 codec to encode audio.\n\nAAC LC (AAC Low Complexity) - is the most efficient and "
    u"mostly used AAC profile, which is targeted to high-quality encoding of music and voice. AAC LC provides "
    u"transparent, near-CD quality at 80 kbps for mono and 128 kbps for stereo input.\n\nAAC HE (AAC High Efficiency) "
    u"is the extension of AAC which improves audio quality at lower bitrates, where AAC LC cannot achieve acceptable "
    u"quality.\n\nAAC HE v1 (AAC High Efficiency v1) is targeted to medium-quality encoding at bitrates 24 kbps per "
    u"channel and higher. AAC HE v1 is 30% more efficient than AAC LC. However, it is not a replacement for AAC LC but "
    u"rather its extension and should be audio codec of mobile and broadcasting.\n\nAAC HE v2 (AAC High Efficiency v2) "
    u"improves audio quality for stereo signals at low bitrates, such as 32 kbps for stereo input. HE AAC v2 uses "
    u"Parametric Stereo technology and 50% more efficient than AAC HE v1. AAC HE v2 should be used for mobile, "
    u"broadcasting and other domains where CD-quality is not essential.\n\nALAC (Apple Lossless Audio Codec) is the "
    u"lossless codec of MPEG-4 audio: it keeps every sample of the original while the file carries the same tags and "
    u"artwork as an AAC one, so music players that read M4A files play and list it alike. Audio files compressed "
    u"with ALAC are about 40% to 60% the size of the originals depending on the kind of audio.\n\nIn this version AAC HE v1 and AAC HE v2 "
    u"are encoded as AAC LC, with the chosen bit rate, sample rate and channels."_s;
// The shared sample-rate help with this format's range filled in, followed by a note on
// unsupported rates.
const QString kSampleRateHelp =
    TQAudFormatPanelSampleRateHelp(u"8000 - 192000 Hz"_s)
    + u"\n\nWhen selected sample rate is not supported by the selected codec, a closest suitable one will be used for "
      u"conversion."_s;
const QString kExtensionHelp =
    u"File Extension\n\nm4a - stands for MPEG4 Audio. Apple is popularizing the .m4a filename extension, which is used "
    u"for MPEG4 containers with audio data encoded with AAC or ALAC.\n\nmp4 - the standard extension for naming MPEG4 "
    u"files."_s;
const QString kBitDepthHelp =
    u"Bit Depth\n\nAs Source - depending on bit depth of source audio, 16, 24 or 32 bit will be automatically "
    u"selected."_s;
const QString kChannelsHelp = TQAudFormatPanelChannelsHelp();
const QString kChannelsHelpWhenAACHEv2 =
    u"Channels\n\nAAC High Efficiency v2 supports stereo only. If source audio has more than two channels, it will be "
    u"downmixed to a stereo. Source audio having one channel, will be upmixed to a stereo, too. "_s;
const QString kQualityHelp =
    u"Quality\n\nSpecifies the value of VBR quality. Allows to select algorithm allowing to encode audio with best "
    u"quality or with best speed."_s;
const QString kCompressionHelp =
    u"Compression\n\nSpecifies the value of compression level and selects the algorithm allowing to encode audio with "
    u"best compression or with best speed."_s;
const QString kBitRateHelp =
    u"Bit Rate\n\nThe higher the bitrate, the better the quality, but higher bit rates create larger files.\n\n'Auto' "
    u"lets the application to calculate best bit rate of encoded audio depending on bit rate of source files."_s;
const QString kBitRateHelpWhenALAC =
    u"Bit Rate\n\nBit Rate is inapplicable and has no effect when Apple Lossless Audio Codec is selected"_s;
const QString kBitRateModeHelp =
    u"Bit Rate Mode\n\nConstant - recommended for constant-bit-rate network transmission when decoding in real-time a "
    u"fixed end-to-end audio delay. However due to strict constant bit rate constraint, this mode results in lower "
    u"audio quality and higher complexity than other encoding modes.\n\nAverage - recommended for controlling file "
    u"size. Unlike Constant mode, this mode does not provide constant delay when using constant bit rate transmission, "
    u"but this mode provides almost best global quality while still being able to strictly control the resulting file "
    u"size.\n\nVariable - recommended for controlling the audio quality. The audio signal is encoded with constant "
    u"quality and virtually no bit rate constraints. This is the best mode to achieve consistent audio quality with "
    u"the lowest overall bit rate.\n\nIn this version AAC is always encoded with an average bit rate: Constant gives "
    u"the same result as Average."_s;
const QString kBitRateModeHelpWhenALAC =
    u"Bit Rate Mode\n\nBit Rate Mode is inapplicable and has no effect when Apple Lossless Audio Codec is selected"_s;

} // namespace

TQAudFormatPanelM4AController::TQAudFormatPanelM4AController(QObject* parent) : TQAudFormatPanel(parent) {}

TQAudFormatPanelM4AController::~TQAudFormatPanelM4AController() = default;

// Creates the page under a fresh QWidget, wires the pop-ups and loads the stored settings into
// them; the pop-up helpers are held by unique_ptr members and are given the view.
QWidget* TQAudFormatPanelM4AController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(u"TQAudFormatPanelM4A"_s);
    format_ = std::make_unique<TQAudFormatPanelPopUp>(u"Codec"_s, u"formatPopupButton"_s, view);
    bitRate_ = std::make_unique<TQAudFormatPanelPopUp>(u"Bit Rate"_s, u"bitRatePopupButton"_s, view);
    bitRateMode_ = std::make_unique<TQAudFormatPanelPopUp>(u"Bit Rate Mode"_s, u"bitRateModePopupButton"_s, view);
    sampleSize_ = std::make_unique<TQAudFormatPanelPopUp>(u"Bit Depth"_s, u"sampleSizePopupButton"_s, view);
    quality_ = std::make_unique<TQAudFormatPanelPopUp>(u"VBR Quality"_s, u"qualityPopupButton"_s, view);
    sampleRate_ = std::make_unique<TQAudFormatPanelPopUp>(u"Sample Rate"_s, u"sampleRatePopupButton"_s, view);
    channels_ = std::make_unique<TQAudFormatPanelPopUp>(u"Channels"_s, u"channelsPopupButton"_s, view);
    extension_ = std::make_unique<TQAudFormatPanelPopUp>(u"File Extension"_s, u"extensionPopupButton"_s, view);

    // Values and titles come straight from kCodecs, so menu index i is kCodecs[i]; the separator
    // rows go in with value 0 and an empty title.
    QList<int> codecValues;
    QStringList codecTitles;
    for (const CodecRow& row : kCodecs) {
        codecValues.append(row.code);
        codecTitles.append(QString::fromUtf8(row.title));
    }
    format_->setItems(codecValues, codecTitles);
    // Each values list pairs index for index with its titles, and the values are what the settings
    // record holds, e.g. quality 3 is 'High' and extension 3 is 'mp4'.
    quality_->setItems({1, 2, 3}, {u"Low"_s, u"Medium"_s, u"High"_s});
    sampleSize_->setItems({0, 2, 3, 4}, {u"As Source"_s, u"16 bit"_s, u"24 bit"_s, u"32 bit"_s});
    bitRateMode_->setItems({1, 2, 4}, {u"Constant"_s, u"Average"_s, u"Variable"_s});
    // Rates ascend after the leading 0 ('As Source'); restrictMaxSelectedSampleRate() relies on
    // that order and on the menu actions matching these values one for one.
    sampleRate_->setItems({0, 8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 192000, 384000},
                          {u"As Source"_s, u"8000 Hz"_s, u"11025 Hz"_s, u"16000 Hz"_s, u"22050 Hz"_s, u"32000 Hz"_s,
                           u"44100 Hz"_s, u"48000 Hz"_s, u"96000 Hz"_s, u"192000 Hz"_s, u"384000 Hz"_s});
    channels_->setItems({0, 1, 2}, {u"As Source"_s, u"Mono"_s, u"Stereo"_s});
    extension_->setItems({0, 3, 2, 1}, {u"m4a"_s, u"mp4"_s, u"m4r"_s, u"m4b"_s});

    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    // Rows 0 to 7 follow this order; row 8 holds the note label across both columns, and the empty
    // row 9 takes all extra height so the controls stay at the top.
    format_->addToGrid(grid, 0);
    bitRate_->addToGrid(grid, 1);
    // Bit depth (ALAC) shows where the bit-rate mode (AAC) would, never both at once. Each has a
    // row of its own: a grid spaces a cell by the last widget put in it, shown or not, so two in
    // one cell left the mode's row without its gap; the hidden one's row takes no room.
    bitRateMode_->addToGrid(grid, 2);
    sampleSize_->addToGrid(grid, 3);
    quality_->addToGrid(grid, 4);
    sampleRate_->addToGrid(grid, 5);
    channels_->addToGrid(grid, 6);
    extension_->addToGrid(grid, 7);
    grid->addWidget(makeNoteLabel(view), 8, 0, 1, 2);
    grid->setRowStretch(9, 1);
    // The label column is as wide as its widest text, whichever quality label shows.
    grid->setColumnMinimumWidth(0, quality_->label()->fontMetrics().horizontalAdvance(u"Compression:"_s));

    // The codec pop-up has its own slot because a codec change must rebuild the bit-rate list
    // before the shared enable-and-save path runs.
    connect(format_->button(), &TQKitPopUpButton::activated, this, &TQAudFormatPanelM4AController::formatCodecChanged);
    for (TQAudFormatPanelPopUp* popUp : {bitRate_.get(), bitRateMode_.get(), sampleSize_.get(), quality_.get(),
                                         sampleRate_.get(), channels_.get(), extension_.get()})
        connect(popUp->button(), &TQKitPopUpButton::activated, this, &TQAudFormatPanelM4AController::formatItemChanged);

    format_->setAccessibility(u"MP4 Codec"_s, kCodecHelp);
    bitRate_->setAccessibility(u"Bit Rate"_s, kBitRateHelp);
    bitRateMode_->setAccessibility(u"Bit Rate Mode"_s, kBitRateModeHelp);
    quality_->setAccessibility(u"Quality"_s, kQualityHelp);
    channels_->setAccessibility(u"Channels"_s, kChannelsHelp);
    sampleRate_->setAccessibility(u"Sample Rate"_s, kSampleRateHelp);
    extension_->setAccessibility(u"File Extension"_s, kExtensionHelp);
    sampleSize_->setAccessibility(u"Bit Depth"_s, kBitDepthHelp);
    // format_ is set by now, so load() fills the controls instead of calling view() again.
    load();
    return view;
}

// --- Codec table ---------------------------------------------------------------------------------

int TQAudFormatPanelM4AController::indexOfSelectedItemSafe() const
{
    // The range runs to kCodecs.size(), one past the last row: a negative index becomes row 0, and
    // anything past the end becomes size(), which codecOfSelectedItemSafe() turns into AAC LC.
    return std::clamp(format_->button()->indexOfSelectedItem(), 0, static_cast<int>(kCodecs.size()));
}

// Gives the selected row's code, which is 0 while a separator row is selected, and AAC LC for the
// out-of-range index.
int32_t TQAudFormatPanelM4AController::codecOfSelectedItemSafe() const
{
    const int index = indexOfSelectedItemSafe();
    return index < static_cast<int>(kCodecs.size()) ? kCodecs[static_cast<size_t>(index)].code : kTQM4ACodecAACLC;
}

// Maps a stored codec to its row in kCodecs: 0 goes to the first separator row, and every code not
// listed, AAC LC included, goes to row 0. These numbers must follow any reordering of kCodecs.
int TQAudFormatPanelM4AController::indexOfCodecSafe(int32_t codec)
{
    switch (codec) {
    case kTQM4ACodecAACHEv1: return 2;
    case kTQM4ACodecAACHEv2: return 3;
    case kTQM4ACodecALAC: return 5;
    case 0: return 1;
    default: return 0;
    }
}

// Row title of a codec: an unknown code gives the AAC LC title, and 0 gives the separator's empty
// title.
QString TQAudFormatPanelM4AController::nameOfCodecSafe(int32_t codec)
{
    const int index = indexOfCodecSafe(codec);
    return index < static_cast<int>(kCodecs.size()) ? QString::fromUtf8(kCodecs[static_cast<size_t>(index)].title)
                                                    : QString();
}

// --- Sample rate and bit rate --------------------------------------------------------------------

int32_t TQAudFormatPanelM4AController::getSampleRateSelectedSafe() const { return sampleRate_->value(44100); }

// Selects hz in the sample-rate pop-up, with 0 ('As Source') passed to showValue() as the
// fallback.
void TQAudFormatPanelM4AController::setSampleRateSelectedSafe(int32_t hz) { sampleRate_->showValue(hz, 0); }

// Keeps the sample-rate choice within minHz..maxHz and hides the menu items outside it; 'As
// Source' (0) is never hidden or replaced. Example: with maxHz 48000 and 96000 selected, the scan
// passes 0, 8000, ..., 48000, stops at 96000 and selects 48000.
void TQAudFormatPanelM4AController::restrictMaxSelectedSampleRate(int32_t maxHz, int32_t minHz)
{
    const QList<int>& rates = sampleRate_->values();
    // getSampleRateSelectedSafe() passes 44100 as its fallback to value(), so that figure is what
    // gets compared when the pop-up has no usable value.
    if (getSampleRateSelectedSafe() > maxHz) {
        // fitting starts at 0, so if even the lowest rate is above maxHz the pop-up falls back to
        // 'As Source'.
        int fitting = 0;
        for (int rate : rates) {
            if (rate > maxHz)
                break;
            fitting = rate;
        }
        setSampleRateSelectedSafe(fitting);
    }
    // A too-low explicit rate moves up to the first offered rate at or above minHz, or to minHz
    // itself if none is offered. Example: with minHz 16000 and 11025 selected, 16000 is selected.
    if (const int32_t selected = getSampleRateSelectedSafe(); selected != 0 && selected < minHz) {
        const auto fitting = std::find_if(rates.begin(), rates.end(), [minHz](int rate) { return rate != 0 && rate >= minHz; });
        setSampleRateSelectedSafe(fitting != rates.end() ? *fitting : minHz);
    }
    // Visibility is set by position, so the menu's actions must be in the same order as values();
    // the loop stops at the shorter of the two.
    const QList<QAction*> items = sampleRate_->button()->menu()->actions();
    for (qsizetype i = 0; i < rates.size() && i < items.size(); ++i)
        items[i]->setVisible(rates[i] == 0 || (rates[i] >= minHz && rates[i] <= maxHz));
}

// Rebuilds the bit-rate pop-up as 'Auto' (0) followed by the codec's rates, keeping currentKbps
// selected where it can. TQKitM4ABitRateList() gives a zero-terminated list or null; with null,
// only the current rate, if there is one, is offered.
void TQAudFormatPanelM4AController::populateBitRateValuesForCodec(int32_t codec, int32_t currentKbps)
{
    QList<int> rates;
    if (const int32_t* list = TQKitM4ABitRateList(codec)) {
        for (; *list; ++list)
            rates.append(*list);
    } else if (currentKbps != 0) {
        rates.append(currentKbps);
    }
    // With currentKbps 0 the target stays 0 and 'Auto' is shown; otherwise it is clamped into the
    // list's range, e.g. with rates 64, 96, 128, a stored 320 becomes 128 and a stored 100 stays
    // 100 and is inserted by lower_bound, which needs the list in ascending order.
    int32_t target = 0;
    if (currentKbps != 0 && !rates.isEmpty()) {
        target = std::clamp(currentKbps, *std::min_element(rates.begin(), rates.end()),
                            *std::max_element(rates.begin(), rates.end()));
        // A rate between two offered ones is shown as it is and kept, not replaced by "Auto".
        if (!rates.contains(target))
            rates.insert(std::lower_bound(rates.begin(), rates.end(), target), target);
    }
    // 'Auto' goes first with value 0, the same 0 that selects it in showValue() below.
    QList<int> values{0};
    QStringList titles{u"Auto"_s};
    for (int rate : rates) {
        values.append(rate);
        titles.append(QString::number(rate));
    }
    bitRate_->setItems(values, titles);
    bitRate_->showValue(target, 0);
}

// --- Load, save, enable --------------------------------------------------------------------------

void TQAudFormatPanelM4AController::load()
{
    if (!format_) {
        view(); // builds the controls, then loads
        return;
    }
    TQM4ASettingsRecord record;
    TQKitM4ASettingsLoad(&record);
    // A separator row selects nothing: the selection stays as it was.
    if (const int index = indexOfCodecSafe(record.codec); kCodecs[static_cast<size_t>(index)].code != 0)
        format_->button()->selectItemAtIndex(index);
    // The second argument is the fallback value given to showValue(): 3 is 'High' quality, 2 is
    // 'Average' mode, and 0 is 'As Source' or 'm4a'.
    quality_->showValue(record.quality, 3);
    bitRateMode_->showValue(record.bitRateMode, 2);
    setSampleRateSelectedSafe(record.sampleRate);
    channels_->showValue(record.channels, 0);
    extension_->showValue(record.extension, 0);
    sampleSize_->showValue(record.sampleSize, 0);
    // The bit rates depend on the codec actually selected, not on record.codec, so this runs after
    // the codec selection; enableControls() runs last so that visibility and the sample-rate clamp
    // see every loaded value.
    populateBitRateValuesForCodec(codecOfSelectedItemSafe(), record.bitRate);
    enableControls();
}

// Saves the shown values over a freshly loaded record and always returns true; before the view
// exists there is nothing to save.
bool TQAudFormatPanelM4AController::commitEditing()
{
    if (!format_)
        return true;
    TQM4ASettingsRecord record;
    // Loading first keeps any record field that this panel does not set at its stored value.
    TQKitM4ASettingsLoad(&record);
    // Hidden and disabled controls are saved with what they show; one without a selection leaves
    // its field as stored.
    record.codec = codecOfSelectedItemSafe();
    record.quality = quality_->value(record.quality);
    record.bitRateMode = bitRateMode_->value(record.bitRateMode);
    // channels is narrowed to uint8_t; the values offered are 0, 1 and 2.
    record.channels = static_cast<uint8_t>(channels_->value(record.channels));
    record.extension = extension_->value(record.extension);
    record.sampleSize = sampleSize_->value(record.sampleSize);
    record.sampleRate = sampleRate_->value(record.sampleRate);
    record.bitRate = bitRate_->value(record.bitRate);
    TQKitM4ASettingsSave(&record);
    return true;
}

// Fits the page to the selected codec: AAC HE v2 locks channels, ALAC swaps bit rate and mode for
// bit depth and retitles quality as Compression, and the sample rate is held to the codec's
// limits.
void TQAudFormatPanelM4AController::enableControls()
{
    const int32_t codec = codecOfSelectedItemSafe();
    const bool alac = codec == kTQM4ACodecALAC;
    const bool heV2 = codec == kTQM4ACodecAACHEv2;
    channels_->setEnabled(!heV2);
    channels_->setHelp(heV2 ? kChannelsHelpWhenAACHEv2 : kChannelsHelp);
    // Both limits come from TQKitM4ASampleRateLimit() for this codec; the clamp can change the
    // selection, and formatItemChanged() then saves the changed value.
    restrictMaxSelectedSampleRate(TQKitM4ASampleRateLimit(codec, 0xFFFFFF), TQKitM4ASampleRateLimit(codec, 1000));
    // The current text is compared with '&' removed, so a mnemonic marker does not count as a
    // difference; only a real change of title retitles the label and reassigns mnemonics.
    if (const QString title = alac ? u"Compression:"_s : u"VBR Quality:"_s;
        QString(quality_->label()->text()).remove(u'&') != title) {
        quality_->label()->setText(title);
        assignMnemonics();
    }

    bitRate_->setEnabled(!alac);
    bitRateMode_->setEnabled(!alac);
    bitRate_->setVisible(!alac);
    bitRateMode_->setVisible(!alac);
    sampleSize_->setVisible(alac);
    // Read with fallback 0, which matches no mode, so without a selection quality stays hidden for
    // AAC and no Constant note is added.
    const int32_t mode = bitRateMode_->value(0);
    quality_->setVisible(alac || mode == kVariableMode);
    quality_->setHelp(alac ? kCompressionHelp : kQualityHelp);
    bitRateMode_->setHelp(alac ? kBitRateModeHelpWhenALAC : kBitRateModeHelp);
    bitRate_->setHelp(alac ? kBitRateHelpWhenALAC : kBitRateHelp);

    // What the encoder makes of choices it can't follow to the letter.
    QStringList notes;
    // Example: 'AAC HE v1 (High Efficiency AAC v1)' is cut at ' (' to 'AAC HE v1', giving 'AAC HE
    // v1 is encoded as AAC LC here.'
    if (codec == kTQM4ACodecAACHEv1 || heV2)
        notes.append(format_->button()->selectedItem()->text().section(u" ("_s, 0, 0)
                     + u" is encoded as AAC LC here."_s);
    if (heV2)
        notes.append(u"The result is always stereo."_s);
    if (!alac && mode == kConstantMode)
        notes.append(u"AAC is always encoded at an average bit rate here: Constant gives the same file as Average."_s);
    // 'As Source' (0) and the 16 and 24 bit items add no note.
    if (alac && sampleSize_->value(0) == k32BitDepth)
        notes.append(u"ALAC is encoded with 24 bits at most."_s);
    // Notes are joined with single spaces; with none, the note text is empty.
    setNote(notes.join(u' '));
}

// Resets the stored M4A settings through TQKit, then reloads so the controls show what the store
// now holds.
void TQAudFormatPanelM4AController::resetPreferences()
{
    TQKitM4ASettingsReset();
    load();
}

// --- Actions -------------------------------------------------------------------------------------

void TQAudFormatPanelM4AController::formatCodecChanged()
{
    // The shown rate stays when the new codec offers it and is clamped to its range otherwise.
    populateBitRateValuesForCodec(codecOfSelectedItemSafe(), bitRate_->value(0));
    // Continues on the same enable-then-save path as every other pop-up.
    formatItemChanged();
}

// enableControls() runs before commitEditing() so that a clamped sample rate or any other adjusted
// selection is what gets saved.
void TQAudFormatPanelM4AController::formatItemChanged()
{
    enableControls();
    commitEditing();
}
