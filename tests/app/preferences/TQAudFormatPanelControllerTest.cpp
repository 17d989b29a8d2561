// The Format page and its five options panels: what each shows of a stored record, what it saves,
// and how the controls depend on each other.

#include "app/preferences/TQAudFormatPanelAIFFController.h"
#include "app/preferences/TQAudFormatPanelController.h"
#include "app/preferences/TQAudFormatPanelFLACController.h"
#include "app/preferences/TQAudFormatPanelM4AController.h"
#include "app/preferences/TQAudFormatPanelMP3Controller.h"
#include "app/preferences/TQAudFormatPanelPopUp.h"
#include "app/preferences/TQAudFormatPanelWAVController.h"
#include "app/preferences/TQPreferencesDialogController.h"
#include "app/preferences/TQPreferencesDialogEntryPoints.h"
#include "platform/tqkit-ui/TQKitPopUpButton.h"
#include "platform/tqkit/TQAIFFSettingsRecord.h"
#include "platform/tqkit/TQAudFormatFlag.h"
#include "platform/tqkit/TQFLACSettingsRecord.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQM4ASettingsRecord.h"
#include "platform/tqkit/TQMP3SettingsRecord.h"
#include "platform/tqkit/TQWAVSettingsRecord.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QAction>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

// The title the pop-up shows; "(none)" while nothing is selected.
QString shown(const TQAudFormatPanelPopUp* popUp)
{
    // `selectedItem()` is null while nothing is selected, which shows as "(none)".
    const QAction* item = popUp->button()->selectedItem();
    return item ? item->text() : u"(none)"_s;
}

// Chooses the item titled `title` as a person does: select it, then the pop-up's action.
void choose(const TQAudFormatPanelPopUp* popUp, const QString& title)
{
    // A missing title fails the test and ends the helper before anything is selected.
    const qsizetype index = popUp->titles().indexOf(title);
    ASSERT_GE(index, 0) << title.toStdString();
    // Selecting alone saves nothing; `sendAction` runs the pop-up's action, which saves the whole
    // panel.
    popUp->button()->selectItemAtIndex(static_cast<int>(index));
    popUp->button()->sendAction();
}

bool itemVisible(const TQAudFormatPanelPopUp* popUp, const QString& title)
{
    const qsizetype index = popUp->titles().indexOf(title);
    // Indexes the menu's actions by the title's position, so this relies on `titles()` and the
    // menu's actions being in the same order; a missing title gives false.
    return index >= 0 && popUp->button()->menu()->actions().at(index)->isVisible();
}

// One row of a panel's table: a value stored in one field, the item the panel shows for it, and
// the value the field holds after the panel saved.
struct Row {
    // The field's name, as the table's field and pop-up mappers match it.
    const char* field;
    // The value written into the record before the panel loads it.
    int stored;
    // The title the panel's pop-up must show after loading `stored`.
    const char* shownTitle;
    // The field's value read back after the panel saved.
    int saved;
};

std::ostream& operator<<(std::ostream& os, const Row& row)
{
    // Used by `PrintToString` in `checkTable`'s trace, so a failing row reads like `bitRate 1000
    // -> "320" -> 320`.
    return os << row.field << " " << row.stored << " -> \"" << row.shownTitle << "\" -> " << row.saved;
}

// Runs a table on a panel: for each row the record is stored with the field set, a new panel
// shows it, saves it, and the stored field is read back.
template <typename Panel, typename Record>
void checkTable(const std::vector<Row>& rows, void (*load)(Record*), void (*save)(const Record*),
                const std::function<int*(Record&, const char*)>& fieldOf,
                const std::function<TQAudFormatPanelPopUp*(Panel&, const char*)>& popUpOf)
{
    // Each row starts from a default record, so only the row's own field differs from the
    // defaults.
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row));
        Record record;
        *fieldOf(record, row.field) = row.stored;
        // The record is saved before the panel is made, so `panel.load()` reads this row's value.
        save(&record);
        Panel panel;
        panel.load();
        // The pop-up checked is the one the row's field maps to through `popUpOf`.
        EXPECT_EQ(shown(popUpOf(panel, row.field)), QString::fromUtf8(row.shownTitle));
        // The saving of a person's change: any pop-up's action saves the whole panel.
        popUpOf(panel, row.field)->button()->sendAction();
        Record saved;
        // A fresh record is read back, so the check sees what the panel saved and not the record
        // the test wrote.
        load(&saved);
        EXPECT_EQ(*fieldOf(saved, row.field), row.saved);
    }
}

class TQAudFormatPanelControllerTest : public ::testing::Test {
protected:
    // Clears rules left by earlier tests, so no stale rule answers this test's alerts.
    TQAudFormatPanelControllerTest() { scriptedResponder().reset(); }
    ~TQAudFormatPanelControllerTest() override
    {
        // Closes the preferences dialog that `formatPageInDialog` may have opened; pumping events
        // lets the close finish before the next test.
        TQPreferencesDialogClose();
        pumpEvents();
    }

    // A page as the dialog builder makes it, with `flags` offered.
    std::unique_ptr<TQAudFormatPanelController> page(int flags = kTQAudFormatsOffered)
    {
        // Builds the page in the dialog builder's order: default format, offered flags, then
        // `view()`.
        auto format = std::make_unique<TQAudFormatPanelController>();
        format->setDefaultFormat(kTQAudFormatDefault);
        format->setSupportedFormatFlags(flags);
        format->view();
        return format;
    }

    // Chooses the pop-up's item at `index`, as a user does.
    static void chooseFormatAt(TQAudFormatPanelController* format, qsizetype index)
    {
        // Same two steps as `choose`: select the item, then send the action that saves.
        format->formatPopupButton()->selectItemAtIndex(static_cast<int>(index));
        format->formatPopupButton()->sendAction();
    }

    // The Format page as the preferences dialog shows it; null when the dialog does not.
    static TQAudFormatPanelController* formatPageInDialog()
    {
        // Opens the dialog on the page labelled "Format"; the selected controller is cast, so a
        // page of another type gives null.
        TQPreferencesDialogShowPageWithLabel(u"Format"_s, QString());
        TQPreferencesDialogController* dialog = TQPreferencesDialogController::findViewController();
        return dialog ? qobject_cast<TQAudFormatPanelController*>(dialog->selectedViewController()) : nullptr;
    }

    // Each test gets its own temporary home, so stored settings start empty.
    TempHome home_;
};

// --- The page --------------------------------------------------------------------------------------

TEST_F(TQAudFormatPanelControllerTest, OffersMp3ThenM4aAndShowsTheDefaultWithoutWritingIt)
{
    auto format = page();
    // The default offered set gives exactly two items, MP3 first and M4A second.
    ASSERT_EQ(format->formatPopupButton()->numberOfItems(), 2);
    EXPECT_EQ(format->formatPopupButton()->menu()->actions().at(0)->text(), u"MP3 (MPEG Audio Layer 3)"_s);
    EXPECT_EQ(format->formatPopupButton()->menu()->actions().at(1)->text(), u"M4A (MPEG-4 Audio)"_s);
    EXPECT_EQ(format->popUpSelectedFormat(), kTQAudFormatM4A);
    EXPECT_TRUE(qobject_cast<TQAudFormatPanelM4AController*>(format->selectedPanel()));
    EXPECT_EQ(format->appInfoNetworkMenuKeyword(), u"pref_m4a"_s);
    EXPECT_EQ(format->resetPreferencesTitle(), u"MP4 Settings"_s);
    // The "none" fall-back coming back shows the page wrote no selection just by showing its
    // default; `selectedFormat()` is 0 while nothing is stored.
    EXPECT_EQ(TQKitSettingReadText("TQAudFormatPanelController", "FormatSelected", "none"), "none");
    EXPECT_EQ(TQAudFormatPanelController::selectedFormat(), 0);
}

TEST_F(TQAudFormatPanelControllerTest, AStoredFormatThatIsNotOfferedShowsTheDefaultAndStaysStored)
{
    // FLAC is stored but not offered: the pop-up shows the default M4A, and the stored FLAC is
    // left in place.
    TQAudFormatSelectedWrite(kTQAudFormatFLAC);
    auto format = page();
    EXPECT_EQ(format->popUpSelectedFormat(), kTQAudFormatM4A);
    EXPECT_EQ(TQAudFormatPanelController::selectedFormat(), kTQAudFormatFLAC);
}

TEST_F(TQAudFormatPanelControllerTest, ChoosingAFormatStoresItAndShowsExactlyItsPanel)
{
    // 31 is the sum of the five flags 1, 4, 16, 8 and 2, which the pop-up lists in that order,
    // matching the MP3, M4A, FLAC, AIFF and WAV keywords below.
    auto format = page(31);
    ASSERT_EQ(format->formatValues(), (QList<int>{1, 4, 16, 8, 2}));
    const QStringList keywords{u"pref_mp3"_s, u"pref_m4a"_s, u"pref_flac"_s, u"pref_aiff"_s, u"pref_wav"_s};
    const QStringList resets{u"MP3 Settings"_s, u"MP4 Settings"_s, u"FLAC Settings"_s, u"AIFF Settings"_s,
                             u"WAV Settings"_s};
    for (int i = 0; i < 5; ++i) {
        chooseFormatAt(format.get(), i);
        EXPECT_EQ(TQAudFormatPanelController::selectedFormat(), format->formatValues()[i]);
        // Counts the panels that are not hidden; exactly one, the chosen format's, may show.
        int visible = 0;
        for (TQAudFormatPanel* panel : format->formatViewControllers())
            visible += panel->view()->isHidden() ? 0 : 1;
        EXPECT_EQ(visible, 1);
        EXPECT_EQ(format->selectedPanel(), format->formatViewControllers()[i]);
        EXPECT_EQ(format->appInfoNetworkMenuKeyword(), keywords[i]);
        EXPECT_EQ(format->resetPreferencesTitle(), resets[i]);
    }
    // 64 is not one of the offered flags, so the selected panel stays WAV, the last one chosen in
    // the loop.
    format->setSelectedFormat(64);
    EXPECT_EQ(format->selectedPanel(), format->formatViewControllers()[4]) << "an unknown flag changes nothing";
}

TEST_F(TQAudFormatPanelControllerTest, InTheDialogTheWindowFitsTheShownPanelAndCannotBeResized)
{
    TQAudFormatPanelController* format = formatPageInDialog();
    ASSERT_NE(format, nullptr);
    QWidget* window = format->view()->window();
    pumpEvents();
    // Height with the default M4A panel shown, compared after switching to MP3.
    const int m4aHeight = window->height();
    chooseFormatAt(format, 0);
    pumpEvents();
    EXPECT_NE(window->height(), m4aHeight) << "the MP3 panel has its own height ";
    // Equal minimum and maximum sizes make the window impossible to resize.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->size(), window->minimumSize());
    // The page is never shorter than its layout's minimum height, so no control is cut off.
    EXPECT_GE(format->view()->height(), format->view()->layout()->minimumSize().height());
}

// The MP3 panel keeps no room for the bit-rate controls of the mode it hides: the common controls
// follow the shown ones at the usual row gap, and the window fits either mode.
TEST_F(TQAudFormatPanelControllerTest, TheMp3PanelLeavesNoGapWhereTheOtherModesControlsWould)
{
    TQAudFormatPanelController* format = formatPageInDialog();
    ASSERT_NE(format, nullptr);
    // The MP3 item is found by its flag's position in `formatValues()`, not by a fixed index.
    chooseFormatAt(format, format->formatValues().indexOf(kTQAudFormatMP3));
    auto* mp3 = qobject_cast<TQAudFormatPanelMP3Controller*>(format->selectedPanel());
    ASSERT_NE(mp3, nullptr);
    QWidget* window = format->view()->window();
    // Both helpers measure in the page's coordinates, so controls inside nested panels can be
    // compared.
    const auto top = [&](const QWidget* widget) { return widget->mapTo(format->view(), QPoint(0, 0)).y(); };
    const auto bottom = [&](const QWidget* widget) { return top(widget) + widget->height(); };

    // CBR, then VBR, then CBR again, so the layout is checked after switching back as well as
    // after the first switch.
    for (QRadioButton* mode : {mp3->bitrateCBRButton(), mp3->bitrateVBRButton(), mp3->bitrateCBRButton()}) {
        mode->click();
        pumpEvents();
        SCOPED_TRACE(mp3->isCBR() ? "CBR" : "VBR");
        // In CBR the last shown control is the high-quality check box; in VBR it is the quality
        // pop-up.
        const QWidget* lastShown =
            mp3->isCBR() ? static_cast<QWidget*>(mp3->cbrHighQuality()) : mp3->bitrateVBRQuality()->button();
        const QWidget* sampleRate = mp3->sampleRate()->button();
        // The gap between the sample-rate and channel rows is taken as the usual row gap.
        const int rowGap = top(mp3->channels()->button()) - bottom(sampleRate);
        // The space above the sample rate must stay under one gap plus half a row; for example
        // with a 6 px gap and 24 px rows the bound is 18 px, while a kept empty row would add 24
        // px or more.
        EXPECT_LT(top(sampleRate) - bottom(lastShown), rowGap + sampleRate->height() / 2);
        EXPECT_EQ(window->size(), window->minimumSize());
        EXPECT_GE(format->view()->height(), format->view()->layout()->minimumSize().height());
        // The CRC check box, the last common control, must end inside the page.
        EXPECT_LE(bottom(mp3->genUseCRC()), format->view()->height());
    }
}

// The M4A rows, and the Format row above them, are one gap apart whichever codec and bit-rate mode
// decide which of them show.
TEST_F(TQAudFormatPanelControllerTest, TheM4aRowsAreEvenlySpaced)
{
    TQAudFormatPanelController* format = formatPageInDialog();
    ASSERT_NE(format, nullptr);
    chooseFormatAt(format, format->formatValues().indexOf(kTQAudFormatM4A));
    auto* m4a = qobject_cast<TQAudFormatPanelM4AController*>(format->selectedPanel());
    ASSERT_NE(m4a, nullptr);
    const struct {
        QString codec;
        QString mode;
    } cases[] = {{u"AAC LC (Low Complexity AAC)"_s, u"Constant"_s},
                 {u"AAC LC (Low Complexity AAC)"_s, u"Variable"_s},
                 {u"ALAC (Apple Lossless Audio Codec)"_s, u"Average"_s}};
    for (const auto& test : cases) {
        choose(m4a->format(), test.codec);
        choose(m4a->bitRateMode(), test.mode);
        pumpEvents();
        SCOPED_TRACE((test.codec + u' ' + test.mode).toStdString());
        // Each row's pop-up, placed in the page.
        QList<std::pair<QRect, const QWidget*>> rows;
        // Only pop-ups visible within the page count; each is placed by its rectangle in page
        // coordinates.
        for (const TQKitPopUpButton* button : format->view()->findChildren<TQKitPopUpButton*>()) {
            if (button->isVisibleTo(format->view()))
                rows.append({QRect(button->mapTo(format->view(), QPoint(0, 0)), button->size()), button});
        }
        // Sorting by top edge puts the pop-ups in row order.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first.y() < b.first.y(); });
        // At least six rows must show, with the Format pop-up first.
        ASSERT_GE(rows.size(), 6);
        EXPECT_EQ(rows[0].second, format->formatPopupButton());
        // The gap between the first two M4A rows is the reference, and the loop from row 1 also
        // compares the Format row with the first M4A row.
        const int gap = rows[2].first.y() - rows[1].first.bottom();
        for (qsizetype i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first.y() - rows[i - 1].first.bottom(), gap)
                << rows[i].second->objectName().toStdString() << " in row " << i;
        }
    }
}

// Whichever format is shown, its controls start where the format pop-up does.
TEST_F(TQAudFormatPanelControllerTest, TheControlsOfEveryFormatLineUpWithTheFormatPopUp)
{
    auto format = page(31);
    format->view()->show();
    // The column every control must start at is the format pop-up's x.
    const int column = format->formatPopupButton()->x();
    for (int i = 0; i < format->formatValues().size(); ++i) {
        chooseFormatAt(format.get(), i);
        pumpEvents();
        QWidget* panel = format->selectedPanel()->view();
        for (const QWidget* control : panel->findChildren<QWidget*>()) {
            // Only visible pop-ups and check boxes are checked; labels and other widgets are
            // skipped.
            if (!control->isVisibleTo(format->view()) ||
                !(qobject_cast<const TQKitPopUpButton*>(control) || qobject_cast<const QCheckBox*>(control)))
                continue;
            EXPECT_EQ(control->mapTo(format->view(), QPoint(0, 0)).x(), column)
                << format->formatValues()[i] << " " << control->objectName().toStdString();
        }
    }
}

// Every label and check box of every format answers to an Alt letter of its own, beside the
// format pop-up's, also after the M4A panel renamed its quality row for ALAC.
TEST_F(TQAudFormatPanelControllerTest, EveryFormatsLabelsAndCheckBoxesHaveAltLettersOfTheirOwn)
{
    auto format = page(31);
    const auto altLetters = [&format](const QWidget* panel) {
        // The format label's letter is included first, because it shares the page with every
        // panel's controls.
        QStringList letters{QKeySequence::mnemonic(format->formatLabel()->text()).toString()};
        for (const QWidget* control : panel->findChildren<QWidget*>()) {
            const auto* label = qobject_cast<const QLabel*>(control);
            const auto* box = qobject_cast<const QAbstractButton*>(control);
            // Counts labels that have a buddy, check boxes and radio buttons; these are buttons,
            // so `box` is non-null whenever `label` is null.
            if ((label && label->buddy()) || qobject_cast<const QCheckBox*>(control) ||
                qobject_cast<const QRadioButton*>(control))
                letters.append(QKeySequence::mnemonic(label ? label->text() : box->text()).toString());
        }
        return letters;
    };
    const auto expectDistinct = [](QStringList letters, const std::string& what) {
        // An empty entry means a control with no Alt letter at all.
        EXPECT_FALSE(letters.contains(QString())) << what << ": " << letters.join(u' ').toStdString();
        const qsizetype count = letters.size();
        // If removing duplicates shrinks the list, two controls share a letter.
        letters.removeDuplicates();
        EXPECT_EQ(letters.size(), count) << what;
    };
    for (int i = 0; i < format->formatValues().size(); ++i) {
        chooseFormatAt(format.get(), i);
        expectDistinct(altLetters(format->selectedPanel()->view()), std::to_string(format->formatValues()[i]));
    }
    // Index 1 is M4A in the order `formatValues()` gives for 31.
    auto* m4a = qobject_cast<TQAudFormatPanelM4AController*>(format->formatViewControllers()[1]);
    ASSERT_NE(m4a, nullptr);
    // Choosing ALAC renames the quality row, so the letters are checked again on the renamed text.
    choose(m4a->format(), u"ALAC (Apple Lossless Audio Codec)"_s);
    expectDistinct(altLetters(m4a->view()), "alac");
}

// --- M4A -------------------------------------------------------------------------------------------

int* m4aField(TQM4ASettingsRecord& r, const char* field)
{
    // Maps a row's field name to the record member; any name not listed falls through to
    // `extension`.
    const std::string f = field;
    if (f == "codec") return &r.codec;
    if (f == "sampleRate") return &r.sampleRate;
    if (f == "bitRate") return &r.bitRate;
    if (f == "quality") return &r.quality;
    if (f == "bitRateMode") return &r.bitRateMode;
    if (f == "sampleSize") return &r.sampleSize;
    return &r.extension;
}

TEST_F(TQAudFormatPanelControllerTest, M4aTable)
{
    // The loader lets only values of each field's vocabulary through; those the pop-ups lack show
    // their fall-back.
    checkTable<TQAudFormatPanelM4AController, TQM4ASettingsRecord>(
        {
            {"codec", kTQM4ACodecALAC, "ALAC (Apple Lossless Audio Codec)", kTQM4ACodecALAC},
            {"codec", kTQM4ACodecAACHEv1, "AAC HE v1 (High Efficiency AAC v1)", kTQM4ACodecAACHEv1},
            {"bitRate", 0, "Auto", 0},
            {"bitRate", 192, "192", 192},
            {"bitRate", 1000, "320", 320},   // above the codec's range: its largest rate
            {"bitRate", 100, "100", 100},    // inside the range but not offered: shown and kept
            {"quality", 2, "Medium", 2},
            {"bitRateMode", 4, "Variable", 4},
            {"sampleRate", 32000, "32000 Hz", 32000},
            {"sampleRate", 384000, "96000 Hz", 96000}, // AAC LC ends at 96000 Hz
            {"extension", 1, "m4b", 1},
        },
        TQKitM4ASettingsLoad, TQKitM4ASettingsSave, m4aField,
        [](TQAudFormatPanelM4AController& p, const char* field) {
            // Maps the same field names to the panel's pop-ups, with the same fall-through to
            // `extension`.
            const std::string f = field;
            if (f == "codec") return p.format();
            if (f == "sampleRate") return p.sampleRate();
            if (f == "bitRate") return p.bitRate();
            if (f == "quality") return p.quality();
            if (f == "bitRateMode") return p.bitRateMode();
            if (f == "sampleSize") return p.sampleSize();
            return p.extension();
        });
}

TEST_F(TQAudFormatPanelControllerTest, M4aFromAacLc320ToHeV2TakesItsLargestRateAndLocksTheChannels)
{
    // AAC LC at 320 kbps and 96000 Hz, values the HE v2 codec cannot take.
    TQM4ASettingsRecord record;
    record.codec = kTQM4ACodecAACLC;
    record.bitRate = 320;
    record.sampleRate = 96000;
    TQKitM4ASettingsSave(&record);
    TQAudFormatPanelM4AController panel;
    panel.load();
    EXPECT_TRUE(panel.channels()->button()->isEnabled());
    // Choosing HE v2 refits the panel: the bit rate drops to 64, the sample rate to 48000 Hz, and
    // the channel controls are disabled with a tooltip.
    choose(panel.format(), u"AAC HE v2 (High Efficiency AAC v2)"_s);
    EXPECT_EQ(shown(panel.bitRate()), u"64"_s);
    EXPECT_FALSE(panel.channels()->button()->isEnabled());
    EXPECT_FALSE(panel.channels()->label()->isEnabled());
    EXPECT_TRUE(panel.channels()->button()->toolTip().contains(u"supports stereo only"_s));
    EXPECT_EQ(shown(panel.sampleRate()), u"48000 Hz"_s) << "the largest rate the codec takes";
    EXPECT_FALSE(itemVisible(panel.sampleRate(), u"96000 Hz"_s));
    EXPECT_FALSE(itemVisible(panel.sampleRate(), u"8000 Hz"_s));
    EXPECT_TRUE(itemVisible(panel.sampleRate(), u"As Source"_s));
    EXPECT_TRUE(panel.noteLabel()->text().contains(u"encoded as AAC LC"_s));
    EXPECT_TRUE(panel.format()->button()->toolTip().contains(u"encoded as AAC LC"_s));
    // No extra action is sent; choosing the codec alone stored the refitted values.
    TQM4ASettingsRecord saved;
    TQKitM4ASettingsLoad(&saved);
    EXPECT_EQ(saved.codec, kTQM4ACodecAACHEv2);
    EXPECT_EQ(saved.bitRate, 64);
    EXPECT_EQ(saved.sampleRate, 48000);
}

TEST_F(TQAudFormatPanelControllerTest, M4aAlacShowsBitDepthAndCompressionAndKeepsTheBitRate)
{
    // A stored constant mode (1) is shown as an average bit rate, and quality is hidden outside
    // Variable.
    TQM4ASettingsRecord record;
    record.bitRate = 256;
    record.bitRateMode = 1;
    TQKitM4ASettingsSave(&record);
    TQAudFormatPanelM4AController panel;
    panel.load();
    EXPECT_TRUE(panel.noteLabel()->text().contains(u"average bit rate"_s)) << "Constant is said to be Average";
    EXPECT_FALSE(panel.quality()->button()->isVisibleTo(panel.view())) << "quality only with Variable";
    // ALAC hides the bit-rate rows and shows bit depth, with the quality row relabelled
    // "Compression:".
    choose(panel.format(), u"ALAC (Apple Lossless Audio Codec)"_s);
    EXPECT_FALSE(panel.bitRate()->button()->isVisibleTo(panel.view()));
    EXPECT_FALSE(panel.bitRateMode()->button()->isVisibleTo(panel.view()));
    EXPECT_TRUE(panel.sampleSize()->button()->isVisibleTo(panel.view()));
    EXPECT_TRUE(panel.quality()->button()->isVisibleTo(panel.view()));
    EXPECT_EQ(panel.quality()->label()->text().remove(u'&'), u"Compression:"_s);
    choose(panel.sampleSize(), u"32 bit"_s);
    // 32 bit is chosen, and the note says it is written as 24 bits.
    EXPECT_TRUE(panel.noteLabel()->text().contains(u"24 bits"_s));
    TQM4ASettingsRecord saved;
    TQKitM4ASettingsLoad(&saved);
    EXPECT_EQ(saved.codec, kTQM4ACodecALAC);
    // The hidden bit rate and mode keep their stored values through the ALAC save.
    EXPECT_EQ(saved.bitRate, 256);
    EXPECT_EQ(saved.bitRateMode, 1);
    // 4 is the code the panel stores for the "32 bit" item.
    EXPECT_EQ(saved.sampleSize, 4);
}

// --- MP3 -------------------------------------------------------------------------------------------

TQMP3SettingsRecord storedMp3()
{
    // Reads the stored MP3 record anew on each call, so every check sees the latest save.
    TQMP3SettingsRecord record;
    TQKitMP3SettingsLoad(&record);
    return record;
}

TEST_F(TQAudFormatPanelControllerTest, Mp3Table)
{
    checkTable<TQAudFormatPanelMP3Controller, TQMP3SettingsRecord>(
        {
            {"cbrBitRate", 0, "Auto", 0},
            {"cbrBitRate", 192, "192", 192},
            {"cbrBitRate", 144, "320", 320},   // an MPEG-2 rate the list lacks: the fall-back
            {"vbrMinBitRate", 40, "40", 40},
            {"vbrMinBitRate", 144, "64", 64},
            {"vbrMaxBitRate", 144, "320", 320},
            {"sampleRate", 22050, "22050 Hz", 22050},
            {"sampleRate", 16000, "As Source", 0},
            {"channelMode", 3, "Mono", 3},
            {"metadataFormat", 0, "ID3v2.4, ID3v1", 0},
        },
        TQKitMP3SettingsLoad, TQKitMP3SettingsSave,
        [](TQMP3SettingsRecord& r, const char* field) {
            const std::string f = field;
            // `cbr` is set only for CBR rows, so rows of the VBR fields are loaded in VBR mode,
            // where their pop-ups are in use.
            r.cbr = f == "cbrBitRate";
            if (f == "cbrBitRate") return &r.cbrBitRate;
            if (f == "vbrMinBitRate") return &r.vbrMinBitRate;
            if (f == "vbrMaxBitRate") return &r.vbrMaxBitRate;
            if (f == "sampleRate") return &r.sampleRate;
            if (f == "channelMode") return &r.channelMode;
            return &r.metadataFormat;
        },
        [](TQAudFormatPanelMP3Controller& p, const char* field) {
            const std::string f = field;
            if (f == "cbrBitRate") return p.bitrateCBR();
            if (f == "vbrMinBitRate") return p.bitrateVBRMin();
            if (f == "vbrMaxBitRate") return p.bitrateVBRMax();
            if (f == "sampleRate") return p.sampleRate();
            if (f == "channelMode") return p.channels();
            return p.tagFormat();
        });
}

TEST_F(TQAudFormatPanelControllerTest, Mp3ALow256High128PairIsStoredAs128To256)
{
    TQAudFormatPanelMP3Controller panel;
    panel.load();
    panel.bitrateVBRButton()->click();
    EXPECT_FALSE(storedMp3().cbr);
    choose(panel.bitrateVBRMin(), u"256"_s);
    choose(panel.bitrateVBRMax(), u"128"_s);
    EXPECT_EQ(storedMp3().vbrMinBitRate, 128);
    EXPECT_EQ(storedMp3().vbrMaxBitRate, 256);
    // Until the next load, the pop-ups keep showing the raw choice, not the swapped pair.
    EXPECT_EQ(shown(panel.bitrateVBRMin()), u"256"_s) << "the pop-ups show the choice until the next load";
    panel.load();
    EXPECT_EQ(shown(panel.bitrateVBRMin()), u"128"_s);
    EXPECT_EQ(shown(panel.bitrateVBRMax()), u"256"_s);
}

TEST_F(TQAudFormatPanelControllerTest, Mp3SampleRateAndBitRatesRefitEachOther)
{
    TQAudFormatPanelMP3Controller panel;
    panel.load();
    panel.bitrateCBRButton()->click();
    choose(panel.bitrateCBR(), u"320"_s);
    // While the sample rate is "As Source", choosing 320 kbps leaves it alone.
    EXPECT_EQ(shown(panel.sampleRate()), u"As Source"_s) << "as the source, a bit rate moves nothing";
    // 22050 Hz carries at most 160 kbps.
    choose(panel.sampleRate(), u"22050 Hz"_s);
    // Choosing 22050 Hz lowers the 320 kbps choice to 160, the most that rate carries, and stores
    // both.
    EXPECT_EQ(shown(panel.bitrateCBR()), u"160"_s);
    EXPECT_EQ(storedMp3().cbrBitRate, 160);
    EXPECT_EQ(storedMp3().sampleRate, 22050);
    // And 320 kbps needs 44100 Hz.
    choose(panel.bitrateCBR(), u"320"_s);
    // Choosing 320 kbps again raises the sample rate to 44100 Hz.
    EXPECT_EQ(shown(panel.sampleRate()), u"44100 Hz"_s);
    EXPECT_EQ(storedMp3().sampleRate, 44100);
    EXPECT_EQ(storedMp3().cbrBitRate, 320);
    // VBR bounds refit too: 8000 Hz carries 8 to 64 kbps.
    panel.bitrateVBRButton()->click();
    choose(panel.sampleRate(), u"8000 Hz"_s);
    // At 8000 Hz the VBR maximum is cut to 64 kbps, the top of its 8 to 64 range.
    EXPECT_EQ(storedMp3().vbrMaxBitRate, 64);
    EXPECT_EQ(shown(panel.bitrateVBRMax()), u"64"_s);
    EXPECT_EQ(storedMp3().cbrBitRate, 320) << "switching keeps the CBR rate";
}

TEST_F(TQAudFormatPanelControllerTest, Mp3ChannelsFollowTheDecidingBitRate)
{
    TQAudFormatPanelMP3Controller panel;
    panel.load();
    panel.bitrateCBRButton()->click();
    // Each CBR rate paired with whether the channel pop-up stays enabled; the note shows exactly
    // when it is disabled.
    const std::vector<std::pair<QString, bool>> cbr{{u"Auto"_s, true}, {u"16"_s, false}, {u"24"_s, true}};
    for (const auto& [rate, enabled] : cbr) {
        choose(panel.bitrateCBR(), rate);
        EXPECT_EQ(panel.channels()->button()->isEnabled(), enabled) << rate.toStdString();
        EXPECT_EQ(panel.noteLabel()->isVisibleTo(panel.view()), !enabled) << rate.toStdString();
    }
    panel.bitrateVBRButton()->click();
    choose(panel.bitrateVBRMin(), u"64"_s);
    // Min 64 and max 8 are swapped on save into 8 to 64, and with that pair the channels are
    // disabled.
    choose(panel.bitrateVBRMax(), u"8"_s);
    EXPECT_FALSE(panel.channels()->button()->isEnabled());
}

TEST_F(TQAudFormatPanelControllerTest, Mp3ChecksQualityAndReset)
{
    TQAudFormatPanelMP3Controller panel;
    panel.load();
    panel.bitrateCBRButton()->click();
    panel.cbrHighQuality()->click();
    panel.genUseCRC()->click();
    choose(panel.bitrateVBRQuality(), u"9 (Best Speed)"_s);
    // One read covers all four saved changes: CBR mode, high quality, CRC and VBR quality 9.
    TQMP3SettingsRecord saved = storedMp3();
    EXPECT_TRUE(saved.cbr);
    EXPECT_TRUE(saved.cbrHighQuality);
    EXPECT_TRUE(saved.useCRC);
    EXPECT_EQ(saved.vbrQuality, 9);
    // Reset stores a default-constructed record and moves the panel out of CBR mode.
    panel.resetPreferences();
    EXPECT_EQ(storedMp3(), TQMP3SettingsRecord{});
    EXPECT_FALSE(panel.isCBR());
}

// --- FLAC, WAV, AIFF -------------------------------------------------------------------------------

TEST_F(TQAudFormatPanelControllerTest, FlacTableAndTheRetainedField)
{
    checkTable<TQAudFormatPanelFLACController, TQFLACSettingsRecord>(
        {
            {"compressionLevel", 3, "High", 3},
            {"sampleRate", 384000, "384000 Hz", 384000},
            {"sampleRate", 32000, "As Source", 0},
            {"sampleSize", 3, "24 bit", 3},
            {"tagsFormat", 2, "Vorbis, ID3v2.3", 2},
        },
        TQKitFLACSettingsLoad, TQKitFLACSettingsSave,
        [](TQFLACSettingsRecord& r, const char* field) {
            const std::string f = field;
            if (f == "compressionLevel") return &r.compressionLevel;
            if (f == "sampleRate") return &r.sampleRate;
            if (f == "sampleSize") return &r.sampleSize;
            return &r.tagsFormat;
        },
        [](TQAudFormatPanelFLACController& p, const char* field) {
            const std::string f = field;
            if (f == "compressionLevel") return p.compressionLevel();
            if (f == "sampleRate") return p.sampleRate();
            if (f == "sampleSize") return p.sampleSize();
            return p.tagsFormat();
        });

    TQFLACSettingsRecord record;
    // `retainedValue` has no control on the panel, yet it must survive the panel's saves.
    record.retainedValue = 5;
    TQKitFLACSettingsSave(&record);
    TQAudFormatPanelFLACController panel;
    panel.load();
    choose(panel.tagsFormat(), u"Vorbis, ID3v2.4"_s);
    // The tags pop-up widens for the longer item to at least `kWideTagsFormatWidth`.
    EXPECT_GE(panel.tagsFormat()->button()->width(), TQAudFormatPanelFLACController::kWideTagsFormatWidth);
    choose(panel.sampleSize(), u"8 bit"_s);
    // 8 bit is chosen, and the note says it is written as 16 bits.
    EXPECT_TRUE(panel.noteLabel()->text().contains(u"16 bits"_s));
    TQFLACSettingsRecord saved;
    TQKitFLACSettingsLoad(&saved);
    // 1 is the code stored for "Vorbis, ID3v2.4", and 1 the code for "8 bit".
    EXPECT_EQ(saved.tagsFormat, 1);
    EXPECT_EQ(saved.sampleSize, 1);
    EXPECT_EQ(saved.retainedValue, 5);
}

TEST_F(TQAudFormatPanelControllerTest, WavTableAndTheMonoOnlyCodec)
{
    checkTable<TQAudFormatPanelWAVController, TQWAVSettingsRecord>(
        {
            {"codec", kTQPCMCodecPCM24LE, "PCM 24 Bit", kTQPCMCodecPCM24LE},
            {"codec", kTQPCMCodecMuLaw, "G.711 μ-Law", kTQPCMCodecMuLaw},
            {"sampleRate", 96000, "96000 Hz", 96000},
            {"sampleRate", 32000, "As Source", 0},
            {"tagsFormat", 1, "Info", 1},
        },
        TQKitWAVSettingsLoad, TQKitWAVSettingsSave,
        [](TQWAVSettingsRecord& r, const char* field) {
            const std::string f = field;
            if (f == "codec") return &r.codec;
            if (f == "sampleRate") return &r.sampleRate;
            return &r.tagsFormat;
        },
        [](TQAudFormatPanelWAVController& p, const char* field) {
            const std::string f = field;
            if (f == "codec") return p.format();
            if (f == "sampleRate") return p.sampleRate();
            return p.tagsFormat();
        });

    TQAudFormatPanelWAVController panel;
    panel.load();
    // Stereo is chosen first, so the saved channels show what GSM does with a channel choice it
    // hides.
    choose(panel.channels(), u"Stereo"_s);
    choose(panel.format(), u"GSM 6.10 / Microsoft Variant"_s);
    EXPECT_FALSE(panel.channels()->button()->isVisibleTo(panel.view()));
    // With GSM the channel pop-up is hidden, and the note explains the codec's mono 8000 Hz
    // output.
    EXPECT_TRUE(panel.noteLabel()->text().contains(u"mono at 8000 Hz"_s));
    TQWAVSettingsRecord saved;
    TQKitWAVSettingsLoad(&saved);
    EXPECT_EQ(saved.codec, kTQPCMCodecGSMMicrosoft);
    // The hidden channel pop-up keeps its stored value of 2.
    EXPECT_EQ(saved.channels, 2) << "hidden, the channels stay as chosen";
    choose(panel.format(), u"Automatic Selection"_s);
    // Going back to Automatic Selection shows the channel pop-up again.
    EXPECT_TRUE(panel.channels()->button()->isVisibleTo(panel.view()));
}

TEST_F(TQAudFormatPanelControllerTest, AiffTableWithItsOwnCodes)
{
    // AIFF names plain PCM 16 Bit for big endian and spells out little endian; 384000 Hz is not
    // offered, so it shows and saves as "As Source", 0.
    checkTable<TQAudFormatPanelAIFFController, TQAIFFSettingsRecord>(
        {
            {"codec", kTQPCMCodecPCM16BE, "PCM 16 Bit", kTQPCMCodecPCM16BE},
            {"codec", kTQPCMCodecPCM16LE, "PCM 16 Bit Little Endian", kTQPCMCodecPCM16LE},
            {"codec", kTQPCMCodecADPCMIMAQuickTime, "ADPCM IMA QuickTime", kTQPCMCodecADPCMIMAQuickTime},
            {"sampleRate", 384000, "As Source", 0},
        },
        TQKitAIFFSettingsLoad, TQKitAIFFSettingsSave,
        [](TQAIFFSettingsRecord& r, const char* field) {
            // AIFF rows use only two fields; any name other than "codec" maps to the sample rate.
            return std::string(field) == "codec" ? &r.codec : &r.sampleRate;
        },
        [](TQAudFormatPanelAIFFController& p, const char* field) {
            // Same two-way mapping, to the codec and sample-rate pop-ups.
            return std::string(field) == "codec" ? p.format() : p.sampleRate();
        });
}

} // namespace
} // namespace sonvale::test
