/*
 * Tests TQControlPathPicker in a shown main window under a temporary home. The tests cover the
 * default folder, the destination-folder menu, Clear List, As Source Folder, folders that are
 * missing, too long or not writable, and a name that is not UTF-8. Alerts go to a scripted
 * responder, which the fixture resets before and after each test; it records each request and
 * answers with a scripted or default answer. The menu helpers read the picker's popup menu by
 * title and show separators as "-".
 */
#include "app/controls/TQControlPathPicker.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMenuItems.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit/TQKitSettings.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using namespace sonvale::test;

namespace {

class TQControlPathPickerTest : public ::testing::Test {
protected:
    TQControlPathPickerTest()
    {
        scriptedResponder().reset();
        window_.setCentralWidget(picker_);
        picker_->setFlags(29);
        window_.show();
    }
    ~TQControlPathPickerTest() override { scriptedResponder().reset(); }

    QString homePath(const QString& relative) const
    {
        return QDir(QString::fromStdString(home_.path().string())).filePath(relative);
    }
    QString makeFolder(const QString& name) const
    {
        QDir().mkpath(homePath(name));
        return homePath(name);
    }

    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction* item : picker_->popupMenu()->actions())
            titles.append(item->isSeparator() ? u"-"_s : item->text());
        return titles;
    }
    QAction* itemTitled(const QString& title) const
    {
        for (QAction* item : picker_->popupMenu()->actions()) {
            if (item->text() == title)
                return item;
        }
        return nullptr;
    }

    TempHome home_;
    QMainWindow window_;
    // Made without a parent; the constructor makes it the window's central widget, which hands
    // ownership to the window.
    TQControlPathPicker* picker_ = new TQControlPathPicker;
};

TEST_F(TQControlPathPickerTest, AnEmptyListShowsTheDefaultFolderCreatedOnTheSpot)
{
    picker_->reload();
    const QString folder = homePath(u"Music/Sonvale"_s);
    EXPECT_TRUE(QDir(folder).exists());
    // A fresh list holds only the default folder, Music/Sonvale under the home, and reload creates
    // that folder on disk.
    EXPECT_EQ(menuTitles(), (QStringList{u"As Source Folder"_s, folder, u"-"_s, u"Browse..."_s}));
    EXPECT_EQ(picker_->path(), folder);
    EXPECT_EQ(picker_->text(), folder);
}

// A folder whose name is not UTF-8 is tested, chosen and handed on by its bytes; the button and the
// menu show its name as the file manager does.
TEST_F(TQControlPathPickerTest, AFolderWhoseNameIsNotUtf8IsChosenByItsBytes)
{
    picker_->reload();
    // The last byte is not valid UTF-8 on its own, so paths are compared as bytes through
    // TQKitPathBytes, while titles are what QFile::decodeName makes of those bytes.
    const QByteArray folder = QByteArray::fromStdString(home_.path().string()) + "/Sortie\xe9";
    ASSERT_TRUE(std::filesystem::create_directory(folder.toStdString()));
    QString chosen;
    ASSERT_TRUE(picker_->addAndSelectPath(TQKitFilePath::fromBytes(folder), [&](const QString& path) { chosen = path; }));
    EXPECT_EQ(TQKitPathBytes(chosen), folder);
    EXPECT_EQ(TQKitPathBytes(picker_->path()), folder);
    EXPECT_EQ(picker_->text(), QFile::decodeName(folder));
    ASSERT_NE(itemTitled(QFile::decodeName(folder)), nullptr);
    EXPECT_TRUE(picker_->validateMenuItem(itemTitled(QFile::decodeName(folder))));

    chosen.clear();
    EXPECT_TRUE(picker_->testPathAndShowMessage([&](const QString& path) { chosen = path; }));
    EXPECT_EQ(TQKitPathBytes(chosen), folder);
    // A folder that passes raises no alert.
    EXPECT_TRUE(scriptedResponder().titles().isEmpty());
}

TEST_F(TQControlPathPickerTest, ClearListIsOfferedForTwoFoldersAndLeavesOnlyTheDefaultFolder)
{
    picker_->reload();
    const QString other = makeFolder(u"Other"_s);
    ASSERT_TRUE(picker_->addAndSelectPath(TQKitFilePath::fromText(other), {}));
    // The new folder comes first, ahead of the default one. With two folders the menu also ends in
    // Clear List, for seven entries in all.
    EXPECT_EQ(menuTitles().mid(1, 2), (QStringList{other, homePath(u"Music/Sonvale"_s)}));
    EXPECT_EQ(menuTitles().last(), u"Clear List..."_s);

    // The responder declines the confirmation once. After its reset the default answer accepts,
    // and the list falls back to four entries holding only the default folder.
    scriptedResponder().answerTitle(u"Clear List"_s, {kTQKitQuestionDeclined, false});
    itemTitled(u"Clear List..."_s)->trigger();
    ASSERT_TRUE(pumpUntil([] { return scriptedResponder().requests().size() == 1; }));
    pumpEvents();
    EXPECT_EQ(menuTitles().size(), 7); // refused: unchanged

    scriptedResponder().reset();
    itemTitled(u"Clear List..."_s)->trigger();
    ASSERT_TRUE(pumpUntil([&] { return menuTitles().size() == 4; }));
    EXPECT_EQ(scriptedResponder().requests().first().message,
              u"Are you sure you want to clear the list of Destination Folders?"_s);
    EXPECT_EQ(menuTitles()[1], homePath(u"Music/Sonvale"_s));
}

TEST_F(TQControlPathPickerTest, AsSourceFolderPassesWithoutTouchingTheDiskAndSetsTheSharedFlag)
{
    picker_->reload();
    itemTitled(u"As Source Folder"_s)->trigger();
    // Triggering As Source Folder stores 16 in the shared setting, and testPathAndShowMessage
    // still succeeds after the default folder is deleted.
    EXPECT_EQ(picker_->specialItemSelected(), 16u);
    EXPECT_EQ(TQKitSettingReadText("TQControlPathPicker", "SpecialItemFlags", ""), "16");
    QDir(homePath(u"Music/Sonvale"_s)).removeRecursively();
    QString passed;
    EXPECT_TRUE(picker_->testPathAndShowMessage([&](const QString& path) { passed = path; }));
    EXPECT_EQ(passed, homePath(u"Music/Sonvale"_s)); // the default folder's entry stands for it

    const QString chosen = makeFolder(u"Chosen"_s);
    ASSERT_TRUE(picker_->addAndSelectPath(TQKitFilePath::fromText(chosen), {}));
    // Picking a real folder clears the special selection back to 0 and shows that folder.
    EXPECT_EQ(picker_->specialItemSelected(), 0u);
    EXPECT_EQ(picker_->text(), chosen);
}

TEST_F(TQControlPathPickerTest, PickingADeletedFolderShowsItsAlertAndContinueOpensTheChooser)
{
    picker_->reload();
    const QString gone = makeFolder(u"Gone"_s);
    ASSERT_TRUE(picker_->addAndSelectPath(TQKitFilePath::fromText(gone), {}));
    QDir(gone).removeRecursively();
    picker_->setFlags(29 & ~TQPathPickerFlagDisableMissing);

    itemTitled(gone)->trigger();
    EXPECT_TRUE(scriptedResponder().requests().isEmpty()); // 0.3 s later
    // The alert arrives through a delayed call, so events are pumped until the responder has seen
    // it.
    ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); }));
    const TQKitAlertRequest alert = scriptedResponder().requests().first();
    EXPECT_EQ(alert.title, u"Folder does not exist"_s);
    ASSERT_EQ(alert.buttons.size(), 2); // no "Show in File Manager..." without a folder
    EXPECT_EQ(alert.buttons[0].title, u"Continue"_s);
    EXPECT_EQ(alert.buttons[1].title, u"Cancel"_s);

    // Continue (the default answer) opens the folder chooser as a sheet.
    ASSERT_TRUE(pumpUntil([&] { return window_.findChild<QFileDialog*>() != nullptr; }));
    // The chooser is a child of the window shown as a sheet, and while it is up validateMenuItem
    // refuses every item.
    EXPECT_TRUE(TQKitWindowHasSheet(&window_));
    EXPECT_FALSE(picker_->validateMenuItem(itemTitled(u"As Source Folder"_s))); // all off under a sheet
    const QString replacement = makeFolder(u"Replacement"_s);
    auto* chooser = window_.findChild<QFileDialog*>();
    chooser->setDirectory(replacement);
    // Accepting the chooser on the replacement folder selects it at once.
    QMetaObject::invokeMethod(chooser, "accept");
    EXPECT_EQ(picker_->path(), replacement);
}

TEST_F(TQControlPathPickerTest, MissingFoldersAreDisabledInTheMenu)
{
    picker_->reload();
    const QString gone = makeFolder(u"Gone"_s);
    ASSERT_TRUE(picker_->addAndSelectPath(TQKitFilePath::fromText(gone), {}));
    QDir(gone).removeRecursively();
    // With the fixture's flags, a folder deleted after being added is refused by validateMenuItem,
    // while the default folder, still on disk, stays enabled.
    EXPECT_FALSE(picker_->validateMenuItem(itemTitled(gone)));
    EXPECT_TRUE(picker_->validateMenuItem(itemTitled(homePath(u"Music/Sonvale"_s))));
}

TEST_F(TQControlPathPickerTest, OnlyTheVeryDefaultFolderIsCreatedWhenMissing)
{
    picker_->reload();
    const QString defaultFolder = homePath(u"Music/Sonvale"_s);
    QDir(defaultFolder).removeRecursively();
    QString passed;
    // A missing path equal to the default folder is created and passed on.
    EXPECT_TRUE(picker_->testCPathAndShowMessage(TQKitFilePath::fromText(defaultFolder), true, [&](const QString& p) { passed = p; }));
    EXPECT_EQ(passed, defaultFolder);
    EXPECT_TRUE(QDir(defaultFolder).exists());

    // Another case is another folder on Linux: it is not created, it fails.
    const QString otherCase = homePath(u"Music/sonvale"_s);
    // The call fails at once and leaves the disk unchanged; the alert follows through the event
    // loop.
    EXPECT_FALSE(picker_->testCPathAndShowMessage(TQKitFilePath::fromText(otherCase), true, {}));
    EXPECT_FALSE(QDir(otherCase).exists());
    ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); }));
    EXPECT_EQ(scriptedResponder().requests().first().title, u"Folder does not exist"_s);
}

TEST_F(TQControlPathPickerTest, ATooLongFolderPathIsRefusedWithTheAlertNotCut)
{
    picker_->reload();
    scriptedResponder().answerTitle(u"Folder cannot be used"_s, {kTQKitAlertOtherButton, false});
    QString folder = homePath(u"deep"_s);
    // Segments of 27 bytes are appended until the path exceeds 1100 UTF-8 bytes. The folder really
    // exists, so the refusal comes from the length and not from a missing folder.
    while (folder.toUtf8().size() < 1100)
        folder += u"/abcdefghijklmnopqrstuvwxyz"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    bool answered = false;
    QString result = u"unset"_s;
    // The call returns false at once, and the callback still runs later, through the alert, with
    // an empty path once the scripted other-button answer closes it.
    EXPECT_FALSE(picker_->addAndSelectPath(TQKitFilePath::fromText(folder), [&](const QString& path) {
        answered = true;
        result = path;
    }));
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Folder cannot be used"_s});
    EXPECT_EQ(menuTitles().size(), 4); // the list is unchanged
}

TEST_F(TQControlPathPickerTest, AFolderThatCannotBeWrittenOffersToShowIt)
{
    picker_->reload();
    // No one, not even the superuser, creates files in /proc.
    const QString locked = u"/proc"_s;
    scriptedResponder().answerTitle(u"Folder cannot be used"_s, {kTQKitAlertOtherButton, false});
    // /proc exists, so the refusal concerns writing, and this alert carries a third button that
    // shows the folder.
    EXPECT_FALSE(picker_->addAndSelectPath(TQKitFilePath::fromText(locked), {}));
    ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); }));
    const TQKitAlertRequest alert = scriptedResponder().requests().first();
    EXPECT_EQ(alert.title, u"Folder cannot be used"_s);
    EXPECT_EQ(alert.message, u"Cannot write to selected destination folder, press Continue to select another folder."_s);
    ASSERT_EQ(alert.buttons.size(), 3);
    EXPECT_EQ(alert.buttons[1].title, u"Show in File Manager..."_s);
    EXPECT_EQ(menuTitles().size(), 4); // not entered into the list

    // Without the writability test the folder passes.
    QString passed;
    EXPECT_TRUE(picker_->testCPathAndShowMessage(TQKitFilePath::fromText(locked), false, [&](const QString& p) { passed = p; }));
    EXPECT_EQ(passed, locked);
}

} // namespace
