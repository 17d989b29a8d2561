/*
 * Implements the destination folder picker. reload loads the persisted TQKitFolderList, seeds it
 * with the default folder when it is empty, and rebuilds the menu, whose folder items carry their
 * list index as tag. Every choice, from the menu or the folder chooser, goes through testFolder,
 * which either passes the folder on or, after kAlertDelay, shows an alert whose Continue button
 * opens the chooser again. A passed folder becomes the most recent list entry, is saved, and
 * retitles the button. The "As Source Folder" choice is a number in the same settings section
 * rather than a list entry, and it overrides the list when the title is chosen.
 */
#include "app/controls/TQControlPathPicker.h"

#include "lifecycle/TQAnalytics.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit-ui/TQKitMenuItems.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"
#include "platform/tqkit/TQKitPaths.h"
#include "platform/tqkit/TQKitSettings.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QStyle>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr char kSection[] = "TQControlPathPicker";
// Stored as decimal text; missing or non-numeric text reads as 0.
constexpr char kSpecialItemKey[] = "SpecialItemFlags";
constexpr auto kMenuStepDelay = 200ms;  // lets the menu close first
constexpr auto kAlertDelay = 300ms;     // lets the previous sheet end first

// Folders are bytes here (TQKitFilePath); a name that is not UTF-8 travels as its file URL.
// What the menu shows: the name as the file manager shows it, not its file URL.
QString folderTitle(const char* path) { return QFile::decodeName(path); }

void postEvent(const QByteArray& name)
{
    // Unset event names send nothing.
    if (!name.isEmpty())
        TQAnalyticsPostEvent(name.constData());
}

} // namespace

TQControlPathPicker::TQControlPathPicker(QWidget* parent) : QPushButton(parent), menu_(new QMenu(this))
{
    setObjectName(u"destinationFolder"_s);
    setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    setStyleSheet(u"text-align: left; padding: 3px 8px;"_s);
    setMenu(menu_);
    // The validator decides per item whether it is enabled; see validateMenuItem.
    TQKitMenuSetValidator(menu_, this, [this](QAction* item) { return validateMenuItem(item); });
}

TQControlPathPicker::~TQControlPathPicker() = default;

void TQControlPathPicker::reload()
{
    // Order matters: the default folder is added after the loaded list is tidied and before the
    // menu is tidied and built, so an empty list still offers one folder.
    list_.Load(kSection);
    list_.TidyAfterLoad();
    addDefaultPathIfListIsEmpty();
    list_.TidyBeforeMenu();
    rebuildPopupMenu();
}

void TQControlPathPicker::addDefaultPathIfListIsEmpty()
{
    std::string folder = TQKitFilePath::fromText(defaultPath_).toStdString();
    // An explicit default path wins over the flag's default folder.
    if (folder.empty() && (flags_ & TQPathPickerFlagDefaultFolder))
        folder = TQKitDefaultFolderPath();
    // The folder is created and added only for an empty list, and added only once it really is a
    // folder.
    if (list_.empty() && !folder.empty()) {
        if (TQKitPathType(folder.c_str()) != kTQKitPathFolder)
            TQKitDirectoryCreate(folder.c_str(), false);
        if (TQKitPathType(folder.c_str()) == kTQKitPathFolder)
            list_.Add(folder);
    }
    // defaultPath_ ends up as the resolved folder, which pathItem and testFolder compare against
    // later.
    if (!folder.empty())
        defaultPath_ = TQKitFilePath::fromBytes(folder).text();
}

void TQControlPathPicker::rebuildPopupMenu()
{
    menu_->clear();
    // Each item's tag is its identity: folders use their list index, "As Source Folder" uses
    // 0x4000, and everything else uses -1. A lookup by a small tag therefore finds only a folder.
    auto addItem = [this](const QString& title, int tag, auto action) {
        QAction* item = menu_->addAction(title);
        TQKitMenuItemSetTag(item, tag);
        connect(item, &QAction::triggered, this, [this, item, action] { action(item); });
        return item;
    };
    if (flags_ & TQPathPickerFlagAsSource)
        addItem(u"As Source Folder"_s, kAsSourceFolderTag, [this](QAction*) { asSourceFolderSelected(); });
    for (size_t i = 0; i < list_.size(); ++i)
        addItem(folderTitle(list_.at(i)->path), static_cast<int>(i), [this](QAction* item) { pathSelected(item); });
    if ((flags_ & TQPathPickerFlagAsSource) || !list_.empty())
        TQKitMenuItemSetTag(menu_->addSeparator(), -1);
    addItem(menuBrowseItemText_.isNull() ? u"Browse..."_s : menuBrowseItemText_, -1,
            [this](QAction*) { browseAndSelectPathMenuItem(); });
    // Example: three folders with TQPathPickerFlagAsSource give As Source Folder, the three
    // folders, a separator, Browse..., a separator and Clear List.... With one folder, Clear
    // List... is left out.
    if (list_.size() >= 2) {
        TQKitMenuItemSetTag(menu_->addSeparator(), -1);
        addItem(u"Clear List..."_s, -1, [this](QAction*) { clearListMenuItem(); });
    }
    synchronizeMenuWithListSelection();
}

void TQControlPathPicker::synchronizeMenuWithListSelection()
{
    // The special choice wins over any list selection.
    if (specialItemSelected() & kSpecialItemAsSource) {
        selectItemWithTag(kAsSourceFolderTag);
        return;
    }
    int index = list_.SelectedIndex();
    if (index < 0) {
        if (list_.empty())
            return;
        // With no selection, entries are tried in order until Select makes one stick; if none
        // does, the title stays as it was.
        for (size_t i = 0; i < list_.size() && (index < 0 || index >= static_cast<int>(list_.size())); ++i) {
            list_.Select(static_cast<int>(i));
            index = list_.SelectedIndex();
        }
    }
    if (index >= 0 && index < static_cast<int>(list_.size()))
        selectItemWithTag(index);
}

void TQControlPathPicker::selectItemWithTag(int tag)
{
    QAction* item = TQKitMenuItemWithTag(menu_, tag);
    // An unknown tag changes neither selectedTag_ nor the title.
    if (!item)
        return;
    selectedTag_ = tag;
    setText(item->text());
    setToolTip(item->text());
}

const TQKitFolderItem* TQControlPathPicker::pathItem()
{
    // "As Source Folder" sets selectedTag_ to 0x4000, outside the list, so that choice reaches the
    // default folder here.
    if (selectedTag_ >= 0 && selectedTag_ < static_cast<int>(list_.size()))
        return list_.at(selectedTag_);
    const std::string folder = TQKitFilePath::fromText(defaultPath_).toStdString();
    if (folder.empty())
        return nullptr;
    if (TQKitPathType(folder.c_str()) != kTQKitPathFolder)
        TQKitDirectoryCreate(folder.c_str(), false);
    // The default folder is added to the list in memory only; it is saved the next time the list
    // is.
    if (const TQKitFolderItem* item = list_.Find(folder))
        return item;
    list_.Add(folder);
    return list_.Find(folder);
}

QString TQControlPathPicker::path()
{
    const TQKitFolderItem* item = pathItem();
    return item ? TQKitFilePath::fromBytes(item->path).text() : QString();
}

uint32_t TQControlPathPicker::specialItemSelected() const
{
    const std::string text = TQKitSettingReadText(kSection, kSpecialItemKey, "");
    // strtoul reads base 10, and text that starts with no digits gives 0.
    return text.empty() ? 0 : static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

void TQControlPathPicker::setSpecialItemSelected(uint32_t flags)
{
    TQKitSettingWriteText(kSection, kSpecialItemKey, std::to_string(flags).c_str());
}

bool TQControlPathPicker::testPathAndShowMessage(Completion completion)
{
    return testPathAndShowMessage(std::move(completion), flags_ & TQPathPickerFlagTestWritable);
}

bool TQControlPathPicker::testPathAndShowMessage(Completion completion, bool testWritable)
{
    const TQKitFolderItem* item = pathItem();
    // With no folder or an empty path, this returns false without calling the completion.
    if (!item || item->path[0] == '\0')
        return false;
    const TQKitFilePath folder = TQKitFilePath::fromBytes(item->path);
    // Any special choice hands over the folder untested.
    if (specialItemSelected() != 0) {
        if (completion)
            completion(folder.text());
        return true;
    }
    return testCPathAndShowMessage(folder, testWritable, std::move(completion));
}

bool TQControlPathPicker::testCPathAndShowMessage(const TQKitFilePath& folder, bool testWritable, Completion completion)
{
    // A no-op completion lets testFolder call it unconditionally.
    if (!completion)
        completion = [](const QString&) {};
    return testFolder(folder, testWritable, [completion](const TQKitFilePath& tested) { completion(tested.text()); },
                      completion);
}

bool TQControlPathPicker::testFolder(const TQKitFilePath& folder, bool testWritable,
                                     const std::function<void(const TQKitFilePath&)>& passed, Completion failed)
{
    std::string tested = folder.toStdString();
    // An empty path fails at once, with no alert.
    if (tested.empty()) {
        failed({});
        return false;
    }
    // File names on Linux differ by case, so only the very same path is the default folder.
    if (!defaultPath_.isEmpty() && TQKitFilePath::fromText(defaultPath_).toStdString() == tested &&
        TQKitPathType(tested.c_str()) != kTQKitPathFolder && TQKitDirectoryCreate(tested.c_str(), false)) {
        // The default folder, when missing and creatable, passes as given and skips the length,
        // list and writability checks.
        passed(folder);
        return true;
    }

    QString title;
    QString message;
    QString shownFolder;
    // Fits is checked first; a path that does not fit the list skips the existence tests.
    if (!TQKitFolderItem::Fits(tested)) {
        // The folder list holds paths whole or not at all.
        title = u"Folder cannot be used"_s;
        message = u"The path of the selected destination folder is too long, press Continue to select another folder."_s;
    } else {
        if (const TQKitFolderItem* item = list_.Find(tested)) {
            std::string resolved;
            // A remembered folder is tested at the path its list entry resolves to, and that path
            // is what passes.
            if (item->ResolvePath(resolved))
                tested = resolved;
        }
        if (TQKitPathExists(tested.c_str())) {
            if (testWritable && !TQKitPathIsWritable(tested.c_str())) {
                title = u"Folder cannot be used"_s;
                message = u"Cannot write to selected destination folder, press Continue to select another folder."_s;
                // Only the writability failure carries the folder, so only its alert offers Show
                // in File Manager.
                shownFolder = TQKitFilePath::fromBytes(tested).text();
            }
        } else {
            title = u"Folder does not exist"_s;
            message = u"Selected destination folder does not exist, press Continue to select another folder."_s;
        }
    }
    if (!title.isEmpty()) {
        // This returns false before the user answers; `failed` runs later, from the alert.
        delayedCalls_.perform(kAlertDelay, [this, title, message, shownFolder, failed] {
            showFailureAlert(title, message, shownFolder, failed);
        });
        return false;
    }
    passed(TQKitFilePath::fromBytes(tested));
    return true;
}

void TQControlPathPicker::showFailureAlert(const QString& title, const QString& message, const QString& folder,
                                           Completion completion)
{
    QVariantMap description{{u"title"_s, title},
                            {u"message"_s, message},
                            {u"defaultButton"_s, u"Continue"_s},
                            {u"otherButton"_s, u"Cancel"_s},
                            {u"flags"_s, kTQKitAlertCaution}};
    if (!folder.isEmpty())
        description.insert(u"alternateButton"_s, u"Show in File Manager..."_s);
    TQKitRunAlert(window(), description, [this, folder, completion](int button, bool) {
        // Continue opens the chooser after another delay and hands it the same completion, so the
        // caller hears only the chooser's outcome. Cancel and Show in File Manager both end with
        // an empty path.
        if (button == kTQKitAlertDefaultButton) {
            delayedCalls_.perform(kAlertDelay, [this, completion] { browseAndSelectPath(completion); });
            return;
        }
        if (button == kTQKitAlertAlternateButton)
            TQKitRevealInFileManager(folder);
        completion({});
    });
}

bool TQControlPathPicker::addAndSelectPath(const TQKitFilePath& folder, Completion completion)
{
    if (!completion)
        completion = [](const QString&) {};
    return testFolder(
        folder, flags_ & TQPathPickerFlagTestWritable,
        [this, completion](const TQKitFilePath& tested) {
            // When AddRecent refuses, nothing is saved or redrawn and the completion is never
            // called.
            if (!list_.AddRecent(tested.toStdString(), kListCapacity))
                return;
            // A chosen folder clears "As Source Folder", and rebuilding the menu resynchronizes
            // the title with the list selection.
            setSpecialItemSelected(0);
            list_.Save(kSection);
            rebuildPopupMenu();
            completion(tested.text());
        },
        completion);
}

void TQControlPathPicker::browseAndSelectPath(Completion completion)
{
    if (!completion)
        completion = [](const QString&) {};
    postEvent(eventNameBrowseNew_);
    auto* panel = new QFileDialog(window());
    panel->setObjectName(u"destinationFolderChooser"_s);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    // Syncing first makes path() return the folder the button shows, which is where the chooser
    // starts.
    synchronizeMenuWithListSelection();
    if (const QString current = path(); !current.isEmpty())
        panel->setDirectoryUrl(TQKitFileUrl(current));
    if (!openPanelBrowseMessage_.isEmpty())
        panel->setWindowTitle(openPanelBrowseMessage_);
    if (!openPanelOpenButtonText_.isEmpty())
        panel->setLabelText(QFileDialog::Accept, openPanelOpenButtonText_);
    // Without a sheet, the dialog is deleted and the caller gets an empty path.
    if (!TQKitWindowSheet::of(window())->attach(panel)) {
        delete panel;
        completion({});
        return;
    }
    connect(panel, &QFileDialog::finished, this, [this, panel, completion](int result) {
        const QList<QUrl> chosen = panel->selectedUrls();
        // An accepted folder is tested like any other and may lead to the failure alert.
        if (result == QDialog::Accepted && !chosen.isEmpty())
            addAndSelectPath(TQKitFilePath::fromUrl(chosen.first()), completion);
        else
            completion({});
    });
    panel->open();
}

bool TQControlPathPicker::validateMenuItem(QAction* item)
{
    // Every item is disabled while the window shows a sheet.
    if (TQKitWindowHasSheet(window()))
        return false;
    const int tag = TQKitMenuItemTag(item);
    // Only folder tags are checked for existence; the -1 and 0x4000 items fall outside the list
    // range.
    if ((flags_ & TQPathPickerFlagDisableMissing) && tag >= 0 && tag < static_cast<int>(list_.size()) &&
        !TQKitPathExists(list_.at(tag)->path))
        return false;
    return true;
}

void TQControlPathPicker::pathSelected(QAction* item)
{
    postEvent(eventNameSelect_);
    const int tag = TQKitMenuItemTag(item);
    if (tag < 0 || tag >= static_cast<int>(list_.size()))
        return;
    // Choosing a listed folder retests it and makes it most recent. When the test fails or its
    // alert is pending, the title returns to the list's selection.
    if (!addAndSelectPath(TQKitFilePath::fromBytes(list_.at(tag)->path), {}))
        synchronizeMenuWithListSelection();
}

void TQControlPathPicker::asSourceFolderSelected()
{
    postEvent(eventNameSelect_);
    // No test happens here; the choice is saved at once and shared by every picker.
    setSpecialItemSelected(kSpecialItemAsSource);
    synchronizeMenuWithListSelection();
}

void TQControlPathPicker::browseAndSelectPathMenuItem()
{
    synchronizeMenuWithListSelection();
    delayedCalls_.perform(kMenuStepDelay, [this] { browseAndSelectPath(); });
}

void TQControlPathPicker::clearListMenuItem()
{
    synchronizeMenuWithListSelection();
    delayedCalls_.perform(kMenuStepDelay, [this] { clearListMenuItemImpl(); });
}

void TQControlPathPicker::clearListMenuItemImpl()
{
    TQKitAskQuestion(window(), u"Clear List"_s, u"Are you sure you want to clear the list of Destination Folders?"_s,
                     16, [this](int result, bool) {
                         // Only a confirmation clears the list; any other answer leaves it as it
                         // is.
                         if (result == kTQKitQuestionConfirmed)
                             clearListMenuItemImpl2();
                     });
}

void TQControlPathPicker::clearListMenuItemImpl2()
{
    list_.clear();
    list_.Save(kSection);
    // The saved list is now empty, so reload seeds the default folder again and rebuilds the menu.
    reload();
}
