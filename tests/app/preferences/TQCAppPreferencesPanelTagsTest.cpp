/*
 * Exercises the tags preferences page against the settings store. Each test opens a fresh page
 * under a temporary home, drives its checkboxes, popups and popovers, and then reads the stored
 * record back to see what each action wrote. The fixture clears scripted dialog answers before a
 * test. Afterwards it closes any popover the test left open and destroys the page while the
 * temporary home still exists. Tests that depend on another panel's save or on a later reload wait
 * on the event loop, because those updates arrive asynchronously.
 */
#include "app/preferences/TQCAppPreferencesPanelTags.h"

#include "app/preferences/TQCAppPreferencesPanelGeneralV2.h"
#include "platform/tqkit/TQTagSettingsRecord.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

using Page = TQCAppPreferencesPanelTags;

// Loads a new record from storage on every call, so checks see what the page actually wrote rather
// than the state of its controls.
TQTagSettingsRecord storedTags()
{
    TQTagSettingsRecord record;
    TQKitTagSettingsLoad(&record);
    return record;
}

class TQCAppPreferencesPanelTagsTest : public ::testing::Test {
protected:
    // Clears answers scripted by an earlier test so that none of them answers a popover in this
    // one.
    TQCAppPreferencesPanelTagsTest() { scriptedResponder().reset(); }
    ~TQCAppPreferencesPanelTagsTest() override
    {
        // Closes popovers by object name so that a leftover one is not found by a later test's
        // visibleTopLevelWidget.
        for (const QString& name : {u"popover"_s, u"popoverMessage"_s}) {
            if (QWidget* shown = visibleTopLevelWidget(name))
                shown->close();
        }
        // The page goes first and the queued events are pumped while home_ still exists, because
        // members are destroyed only after this body runs.
        page_.reset();
        pumpEvents();
    }

    Page& open()
    {
        // Replaces any earlier page, which destroys it, and shows the view so that isVisible
        // checks can hold.
        page_ = std::make_unique<Page>();
        page_->view()->show();
        return *page_;
    }

    // Declared before page_, so it is built first and outlives the page during fixture teardown.
    TempHome home_;
    std::unique_ptr<Page> page_;
};

TEST_F(TQCAppPreferencesPanelTagsTest, ANewUserCarriesTheSourcesTagsAndArtwork)
{
    const TQTagSettingsRecord fresh = storedTags();
    EXPECT_TRUE(fresh.transferTags);
    EXPECT_FALSE(fresh.stripTags);
    EXPECT_FALSE(fresh.convertArtworkFormat);
    EXPECT_FALSE(fresh.limitArtworkSize);
    Page& page = open();
    EXPECT_TRUE(page.transferTags()->isChecked());

    // The click unchecks the box, and the new value is in storage at once without any
    // commitEditing call.
    page.transferTags()->click();
    EXPECT_FALSE(storedTags().transferTags);
    // Reset restores both the checkbox and the stored value to the fresh-user default of true.
    page.resetPreferences();
    EXPECT_TRUE(page.transferTags()->isChecked());
    EXPECT_TRUE(storedTags().transferTags);
}

// A user deciding on network look-ups sees what each service would receive, before anything is sent.
TEST_F(TQCAppPreferencesPanelTagsTest, TheNetworkOptionSaysWhichFactsGoToWhichService)
{
    Page& page = open();
    const auto* note = page.view()->findChild<QLabel*>(u"networkServicesNote"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    for (const QString& fact : {u"artist, title, album and track number go to MusicBrainz"_s,
                                u"release found to the Cover Art Archive"_s,
                                u"AcoustID key, a fingerprint of the sound to AcoustID"_s,
                                u"With tags not transferred, the results carry what the services answer"_s})
        EXPECT_TRUE(note->text().contains(fact)) << fact.toStdString();
}

TEST_F(TQCAppPreferencesPanelTagsTest, EveryControlSavesItsField)
{
    Page& page = open();
    // Both clicks turn their options on, which enables the two popups used next.
    page.artworkFormat()->click();
    page.artworkSize()->click();
    page.artworkFormatPopup()->setCurrentIndex(1);
    // setCurrentIndex alone emits no activated signal, so the signal that user selection would
    // send is raised by hand.
    Q_EMIT page.artworkFormatPopup()->activated(1);
    page.artworkSizePopup()->setCurrentIndex(page.artworkSizePopup()->findText(u"300"_s));
    // The emitted index 0 does not match the selection, yet 300 is expected in storage, the text
    // that is selected.
    Q_EMIT page.artworkSizePopup()->activated(0);
    page.loadTagsFromPaths()->click();
    page.stripTags()->click();
    const TQTagSettingsRecord stored = storedTags();
    // transferTags keeps its default of true, and loadTagsFromNetwork was never clicked, so it
    // stays false.
    EXPECT_TRUE(stored.transferTags);
    EXPECT_TRUE(stored.loadTagsFromPaths);
    EXPECT_FALSE(stored.loadTagsFromNetwork);
    EXPECT_TRUE(stored.stripTags);
    EXPECT_TRUE(stored.convertArtworkFormat);
    EXPECT_EQ(stored.artworkFormatIndex, 1);
    EXPECT_TRUE(stored.limitArtworkSize);
    EXPECT_EQ(stored.maxArtworkSize, 300);
}

TEST_F(TQCAppPreferencesPanelTagsTest, StoredValuesNoItemShowsFallBack)
{
    TQTagSettingsRecord odd;
    // Neither value matches an item: 500 is not among the offered sizes, and index 7 is past the
    // end of the format list.
    odd.maxArtworkSize = 500;
    odd.artworkFormatIndex = 7;
    TQKitTagSettingsSave(&odd, 0);
    Page& page = open();
    EXPECT_EQ(page.artworkSizePopup()->currentText(), u"768"_s);
    EXPECT_EQ(page.artworkFormatPopup()->currentIndex(), 0);
    // Committing writes the shown fallbacks, 768 and index 0, over the odd stored values.
    page.commitEditing();
    EXPECT_EQ(storedTags().maxArtworkSize, 768);
    EXPECT_EQ(storedTags().artworkFormatIndex, 0);
}

TEST_F(TQCAppPreferencesPanelTagsTest, StrippingDisablesTheTagControlsButTheirValuesAreStillWritten)
{
    TQTagSettingsRecord record;
    record.transferTags = true;
    record.loadTagsFromNetwork = true;
    record.convertArtworkFormat = true;
    record.limitArtworkSize = true;
    TQKitTagSettingsSave(&record, 0);
    Page& page = open();
    EXPECT_TRUE(page.artworkFormatPopup()->isEnabled());
    EXPECT_TRUE(page.artworkSizePopup()->isEnabled());

    page.stripTags()->click();
    for (QWidget* control : std::initializer_list<QWidget*>{page.transferTags(), page.loadTagsFromPaths(),
                                                            page.loadTagsFromNetwork(), page.artworkFormat(),
                                                            page.artworkSize(), page.artworkFormatPopup(),
                                                            page.artworkSizePopup()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // Only the strip option itself and the Lyrebook option stay usable while stripping is on.
    EXPECT_TRUE(page.stripTags()->isEnabled());
    EXPECT_TRUE(page.launchLyrebook()->isEnabled());
    const TQTagSettingsRecord stored = storedTags();
    EXPECT_TRUE(stored.stripTags);
    // Disabling controls leaves their stored values as they were before stripping.
    EXPECT_TRUE(stored.transferTags && stored.loadTagsFromNetwork && stored.convertArtworkFormat &&
                stored.limitArtworkSize);

    // Without any source of tags, there is no artwork to convert.
    page.stripTags()->click();
    // Transfer and network both start on here, so these clicks turn both off and leave no source
    // of tags.
    page.transferTags()->click();
    page.loadTagsFromNetwork()->click();
    EXPECT_FALSE(page.artworkFormat()->isEnabled());
    EXPECT_FALSE(page.artworkSize()->isEnabled());
    // A hidden transfer option counts as no source even when it is checked; enableControls
    // recomputes the enabled states from that.
    page.hideTransferTagsOption();
    page.transferTags()->setChecked(true);
    page.enableControls();
    EXPECT_FALSE(page.artworkFormat()->isEnabled()) << "a hidden transfer option brings no tags";
}

TEST_F(TQCAppPreferencesPanelTagsTest, LyrebookIsOfferedOnlyWhenItIsMissing)
{
    Page& page = open();
    page.launchLyrebook()->click();
    QWidget* popover = visibleTopLevelWidget(u"popover"_s);
    // The page offers Lyrebook through a popover only because no installed copy exists yet.
    ASSERT_NE(popover, nullptr) << "Lyrebook is not installed in the test's home";
    EXPECT_TRUE(storedTags().launchLyrebook);
    popover->close();
    pumpEvents();

    // An installed copy is found by its desktop entry.
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(applications);
    QFile entry(applications + u"/com.telquor.Lyrebook.desktop"_s);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Lyrebook\nExec=true\n");
    entry.close();
    page.launchLyrebook()->click();
    // Two clicks turn the option off and then on again, so the checking click takes the installed
    // path and shows no popover.
    page.launchLyrebook()->click();
    EXPECT_TRUE(page.launchLyrebook()->isChecked());
    EXPECT_EQ(visibleTopLevelWidget(u"popover"_s), nullptr);
}

TEST_F(TQCAppPreferencesPanelTagsTest, TurningNetworkTagsOnExplainsWhatItCosts)
{
    Page& page = open();
    // Turning network tags on both stores the choice and opens an explanatory popover.
    page.loadTagsFromNetwork()->click();
    EXPECT_NE(visibleTopLevelWidget(u"popoverMessage"_s), nullptr);
    EXPECT_TRUE(storedTags().loadTagsFromNetwork);
}

TEST_F(TQCAppPreferencesPanelTagsTest, AGeneralSaveReloadsTheTagsPageOnTheMainThread)
{
    Page& page = open();
    // Building the General panel's view creates its controls, and its save is what drives the
    // reload here.
    TQCAppPreferencesPanelGeneralV2 general;
    general.view();
    ASSERT_FALSE(page.launchLyrebook()->isChecked());

    QThread* reloadedOn = nullptr;
    // The toggled slot records the thread that ran the reload, which changes the checkbox.
    QObject::connect(page.launchLyrebook(), &QCheckBox::toggled, page.launchLyrebook(),
                     [&reloadedOn] { reloadedOn = QThread::currentThread(); });
    general.tabView()->setCurrentIndex(2);
    general.launchLyrebook()->click();
    // The reload arrives asynchronously, so the test pumps events until the checkbox shows the
    // saved value.
    ASSERT_TRUE(pumpUntil([&] { return page.launchLyrebook()->isChecked(); }));
    EXPECT_EQ(reloadedOn, QApplication::instance()->thread());
}

TEST_F(TQCAppPreferencesPanelTagsTest, AClosedPageIsNeverReachedAndKeepsANewerPagesRegistration)
{
    // The older page registers first, then the newer one does; destroying the older one must leave
    // the newer one listening.
    auto older = std::make_unique<Page>();
    older->view();
    Page& newer = open();
    older.reset(); // must not remove the newer page's registration

    TQTagSettingsRecord record;
    record.stripTags = true;
    // A save with 1 reaches the surviving page, which reloads and shows stripping on.
    TQKitTagSettingsSave(&record, 1);
    EXPECT_TRUE(pumpUntil([&] { return newer.stripTags()->isChecked(); }));

    // Saves with notify right before the page goes: the reload is dropped with the page.
    record.stripTags = false;
    // Queues many reloads and then destroys the page before they run; the test passes if none of
    // them reaches the destroyed page.
    for (int i = 0; i < 20; ++i)
        TQKitTagSettingsSave(&record, 1);
    page_.reset();
    pumpEvents();
    SUCCEED();
}

} // namespace
} // namespace sonvale::test
