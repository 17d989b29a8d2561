/*
 * Drives the main window: it wires the window's buttons, menus and drop panels, and turns browsed
 * files, entered URLs, pasted or dropped items and music-library tracks into conversion batches.
 * Every batch goes through startConversionWithFiles, which drops missing local files and tests the
 * destination folder. startConversionImpl then builds a conversion list and its task info and
 * hands them to a new registered progress window controller. Menu commands arrive as action names
 * through performMenuItem, or as tags through performActionWithWindowMenuId with the window that
 * asked. Quitting sets appQuitInProgress_, which most later requests check, and waits on a timer
 * while the converter is busy before destroying it and closing every window.
 */
#include "app/main-window/TQCAppMainWindowController.h"

#include "app/controls/TQAppInfoMenu.h"
#include "app/controls/TQCAppMenuObject.h"
#include "app/controls/TQControlPathPicker.h"
#include "app/help/TQCAppAboutWindow.h"
#include "app/main-window/TQCAppMainWindow.h"
#include "app/main-window/TQCAppMainWindowCollapse.h"
#include "app/main-window/TQCAppMainWindowEnterURLController.h"
#include "app/main-window/TQCAppMainWindowImportFromMusicView.h"
#include "app/main-window/TQCAppMainWindowIntroTips.h"
#include "app/main-window/TQCAppMainWindowPanelDstDir.h"
#include "app/main-window/TQCAppMainWindowPanelSrcFiles.h"
#include "app/preferences/TQPreferencesDialogEntryPoints.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "engine/TQKitCaches.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConverter.h"
#include "lifecycle/TQAnalytics.h"
#include "lifecycle/TQRatingPrompt.h"
#include "lifecycle/TQUpdateCheck.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitAppInfo.h"
#include "platform/tqkit-ui/TQKitAppMain.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMenu.h"
#include "platform/tqkit-ui/TQKitMenuItems.h"
#include "platform/tqkit-ui/TQKitMusicApp.h"
#include "platform/tqkit-ui/TQKitMusicPlaylistSheet.h"
#include "platform/tqkit-ui/TQKitOpenPanel.h"
#include "platform/tqkit-ui/TQKitPasteboard.h"
#include "platform/tqkit-ui/TQKitWindowServices.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"
#include "platform/tqkit/TQKitNameFilter.h"
#include "platform/tqkit/TQKitPaths.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettingsStore.h"
#include "platform/tqkit/TQTaskInfoMapping.h"
#include "platform/tqkit/TQTaskInfoRecord.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The online features (the help menu at Contact Us, introductory tool tips, the app-info keyword)
// appear only when the remote "TQCAppVersion" parameter equals this value. The read default of 0
// does not match it.
constexpr int kOnlineFeaturesVersion = 430;
constexpr int kQuestionStyle = 16;
// A confirmed quit runs through delayedCalls_ after this delay instead of from inside the
// question's callback.
constexpr auto kQuitAfterQuestionDelay = 100ms;
// With this tag, a new request for introductory tool tips cancels the one still pending.
const QString kIntroToolTipsTag = u"introToolTips"_s;
constexpr auto kIntroToolTipsDelay = 300ms;
// A drop of music tracks is taken up once the drag has ended.
constexpr auto kDropFromMusicDelay = 100ms;

// The windows a person sees (menus, tool tips and pop-overs aside).
QList<QWidget*> visibleWindows()
{
    QList<QWidget*> windows;
    // Pop-ups, tool tips, splash screens and menus are left out, so Close All and its menu check
    // count only real windows.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
            !widget->inherits("QMenu"))
            windows.append(widget);
    }
    return windows;
}

template <class T>
T argOfType(const QVariantMap& args, const QString& key)
{
    const QVariant value = args.value(key);
    // Gives T only when the stored type matches exactly. A missing key, or the null placeholder
    // that musicBatchArgs stores, yields T{}: false for bool, an empty string or an empty map.
    return value.metaType() == QMetaType::fromType<T>() ? value.value<T>() : T{};
}

} // namespace

TQCAppMainWindowController::TQCAppMainWindowController() = default;

TQCAppMainWindowController::~TQCAppMainWindowController()
{
    // The wait timer stops first so waitForCloseTimerProc cannot run while the controller is being
    // torn down.
    waitForClose_.stop();
    // The dialog goes with its delegate.
    TQPreferencesDialogClose();
    TQPreferencesDialogSetDelegate(nullptr);
    if (mainWindow_)
        mainWindow_->setController(nullptr);
    // The windows let their lists go while the converter still exists.
    progressWindows_.closeAll();
    TQKitConverterDestroy(&converter_);
}

QWidget* TQCAppMainWindowController::window() const { return window_; }

void TQCAppMainWindowController::setWindow(QWidget* window)
{
    window_ = window;
    // mainWindow_ stays null when the window is not a TQCAppMainWindow. windowDidLoad then does
    // nothing, and destinationFolder returns null.
    mainWindow_ = qobject_cast<TQCAppMainWindow*>(window);
}

TQCAppMainWindow* TQCAppMainWindowController::mainWindow() const { return mainWindow_; }

TQControlPathPicker* TQCAppMainWindowController::destinationFolder() const
{
    return mainWindow_ ? mainWindow_->destinationFolder() : nullptr;
}

// --- Set-up --------------------------------------------------------------------------------------

void TQCAppMainWindowController::windowDidLoad()
{
    TQCAppMainWindow* window = mainWindow_;
    if (!window)
        return;
    // The steps below run in a fixed order. The picker is configured and reloaded before anything
    // reads its path. The import button's visibility is set before the collapse helper captures
    // the views. The collapsed setting is applied before the stay-in-front choice that depends on
    // it. The window is shown before the settings message box that attaches to it.
    window->setController(this);
    connect(window, &TQCAppMainWindow::menuItemChosen, this, &TQCAppMainWindowController::performMenuItem);

    TQControlPathPicker* picker = window->destinationFolder();
    picker->setFlags(TQPathPickerFlagDefaultFolder | TQPathPickerFlagDisableMissing | TQPathPickerFlagTestWritable |
                     TQPathPickerFlagAsSource);
    picker->setOpenPanelBrowseMessage(u"Choose Destination Folder"_s);
    picker->setOpenPanelOpenButtonText(u"Select"_s);
    picker->setMenuBrowseItemText(u"Other Destination Folder..."_s);
    picker->reload();
    picker->setEventNameBrowseNew("ae_cnv_main_wnd_dest_folder_btn");
    picker->setEventNameSelect("ae_cnv_main_wnd_dest_folder_sel");

    TQRatingPromptStart();
    TQUpdateCheckStartInBackground();

    // The same handler goes on the Destination Folder submenu of both the main and the pop-up
    // menu, so either one is filled from the picker's pop-up menu each time it opens.
    auto destinationHandler = [this](QMenu* menu) { menuWillOpenDestination(menu); };
    if (QAction* item = TQKitMenuItemWithTag(window->mainMenu(), kTQMenuTagDestinationFolder))
        TQKitMenuSetWillOpenHandler(item->menu(), this, destinationHandler);
    if (QAction* item = TQKitMenuItemWithTag(window->popupMenu(), kTQMenuTagDestinationFolder))
        TQKitMenuSetWillOpenHandler(item->menu(), this, destinationHandler);

    TQAppMenuInstallMain(window->mainMenu());
    TQCAppMenuObject::get()->setResetPreferencesOffer(TQPreferencesDialogAimResetItem);
    TQAppMenuComplete(window->popupMenu(), 3);

    window->srcFilesPanel()->setPanelId(u"SrcFiles"_s);
    window->srcFilesPanel()->setDelegate(this);
    window->dstDirPanel()->setPanelId(u"DstDir"_s);
    window->dstDirPanel()->setDelegate(this);
    connect(window->preferencesButton(), &QPushButton::clicked, this, [this] { preferencesButton(); });
    connect(window->helpButton(), &QPushButton::clicked, this, [this] { contactUs(mainWindow_->helpButton()); });
    // The browse button runs the music import. Plain file browsing is the browseFilesButton's job.
    connect(window->browseButton(), &QPushButton::clicked, this,
            [this] { importFromMusicAndStartConversionWithWindow(window_); });
    connect(window->browseFilesButton(), &QPushButton::clicked, this,
            [this] { browseFilesAndStartConversionWithWindow(window_); });
    connect(window->enterURLButton(), &QPushButton::clicked, this,
            [this] { enterURLAndStartConversionWithWindow(window_); });
    connect(window->destinationFolderButton(), &QPushButton::clicked, this, [this] { showInFinderWithWindow(window_); });
    connect(window->selectDestinationFolderButton(), &QPushButton::clicked, this,
            [this] { destinationFolder()->browseAndSelectPath(); });

    window->setupAccessibility();
    // The browse button imports from the music library; its title is that of the menu item, without
    // the item's Alt letter.
    const QAction* import = TQKitMenuItemWithTag(window->mainMenu(), kTQMenuTagImportFromMusic);
    // A title such as "&Import..." becomes "Import...". When the menu has no import item, the
    // window gets an empty title and picks its own.
    window->showImportButton(import ? QString(import->text()).remove(u'&') : QString(), TQKitMusicAppName());
    initExpandCollapseWindow();
    // Stay-in-front is stored separately for the collapsed and the full window, so the saved
    // collapsed state picks which choice to apply.
    setStayInFront(getStayInFrontSettingCollapsed(getCollapsedSetting()));
    TQKitMainWindowShow(window);
    tellOfSettingsSetAside();
    TQPreferencesDialogSetDelegate(this);
    TQPreferencesDialogReopenIfLastVisible();
    // showIntroductoryToolTips returns at once until this flag is set.
    introductoryToolTipsEnabled_ = true;
    showIntroductoryToolTips();
}

// Settings that could not be read were set aside at start and the defaults are in use: without a
// word in the window the person would only find their choices gone.
void TQCAppMainWindowController::tellOfSettingsSetAside()
{
    const std::optional<TQKitSettingsStore::SetAside> aside = TQKitSettingsStore::shared()->takeSetAside();
    if (!aside)
        return;
    // The message names the copy the store made. When there is no copy, it says the unreadable
    // file was left in place. The empty callback means the box needs no follow-up.
    const QString where = aside->copy ? u"The old file is kept as \"%1\"."_s.arg(QString::fromStdString(aside->copy->string()))
                                      : u"The old file could not be moved aside and is left where it is."_s;
    TQKitShowMessageBox(window_, u"Settings Were Reset"_s,
                        u"Sonvale could not read its settings (%1), so it started with the default settings. %2"_s.arg(
                            QString::fromStdString(aside->why), where),
                        kTQKitAlertCaution, [] {});
}

// --- Sources and batches -------------------------------------------------------------------------

std::chrono::milliseconds TQCAppMainWindowController::accumulationDelay(qsizetype count)
{
    return TQCAppMainWindowSourceAccumulator::delay(count);
}

void TQCAppMainWindowController::prepareConverter()
{
    // One that can't be made is tried again, and said, when a batch starts.
    if (!converter_ && !appQuitInProgress_)
        TQKitConverterCreate(&converter_);
}

void TQCAppMainWindowController::startConversionWithFilesAccumulate(const TQKitSources& files)
{
    // Sources given at launch come before the converter was prepared: it starts while they gather.
    if (!files.isEmpty())
        prepareConverter();
    accumulatedSources_.add(files);
}

void TQCAppMainWindowController::startConversionWithFiles(const TQKitSources& given, const QVariantMap& args)
{
    // During a quit, or for an empty batch, nothing happens and nothing is said.
    if (appQuitInProgress_ || given.isEmpty())
        return;
    // A library import keeps its paths as given. Any other batch loses the local files that do not
    // exist, after a message, and stops if none are left.
    const TQKitSources files = argOfType<bool>(args, u"tunesImport"_s) ? given : withoutMissingFiles(given);
    if (files.isEmpty())
        return;
    TQAnalyticsPostEvent("ae_cnv_conv_start");
    TQControlPathPicker* picker = destinationFolder();
    if (!picker)
        return;
    // The callback gets an empty path when the destination fails the test, and then no batch
    // starts. files and args are captured by value because the callback can run after this call
    // returns.
    picker->testPathAndShowMessage(
        [this, files, args](const QString& path) {
            if (!path.isEmpty())
                startConversionImpl(files, args);
        },
        true);
}

TQKitSources TQCAppMainWindowController::withoutMissingFiles(const TQKitSources& files)
{
    TQKitSources present;
    TQKitSources missing;
    for (const TQKitSource& file : files) {
        // Web addresses are looked at when they are downloaded.
        const bool found = !file.isFile() || ::access(file.path().bytes().constData(), F_OK) == 0;
        (found ? present : missing).append(file);
    }
    if (missing.isEmpty())
        return present;
    // Said here, on the window the sources were given to, before any progress window opens.
    constexpr qsizetype kNamesShown = 6;
    // With nine missing files, the message lists the first six names and then a line holding "…",
    // under the plural heading.
    QStringList names = TQKitSourceTexts(missing.mid(0, kNamesShown));
    if (missing.size() > kNamesShown)
        names.append(u"…"_s);
    TQKitShowMessageBox(window_, u"File does not exist"_s,
                        (missing.size() == 1 ? u"Could not find source file."_s : u"Could not find source files."_s) +
                            u"\n\n"_s + names.join(u'\n'),
                        kTQKitAlertCaution, [] {}); // a sheet: the other sources go on meanwhile
    return present;
}

bool TQCAppMainWindowController::createConverter()
{
    // The converter is created again for each batch while it is missing. The notice appears only
    // when that attempt also fails.
    prepareConverter();
    if (converter_)
        return true;
    TQKitShowNoticeBox(window_, u"Conversion cannot start"_s,
                       u"The conversion engine could not be started. Please try again."_s);
    return false;
}

void TQCAppMainWindowController::startConversionImpl(const TQKitSources& files, const QVariantMap& args)
{
    if (files.isEmpty())
        return;
    const bool musicImport = argOfType<bool>(args, u"tunesImport"_s);
    const QString playlistName = argOfType<QString>(args, u"tunesPlaylistName"_s);
    const QVariantMap pasteboardDict = argOfType<QVariantMap>(args, u"tunesPasteboardDict"_s);
    const QVariantMap trackSearchDict = argOfType<QVariantMap>(args, u"tunesTrackSearchDict"_s);

    TQControlPathPicker* picker = destinationFolder();
    const TQKitFolderItem* item = picker ? picker->pathItem() : nullptr;
    // The batch needs a picked destination item with a non-empty path.
    if (!item || item->path[0] == '\0')
        return;
    if (!createConverter())
        return;
    TQKitConversionList* list = nullptr;
    TQKitConversionListCreate(&list);
    // When the list cannot be made, the converter is kept for the next batch.
    if (!list) {
        TQKitShowNoticeBox(window_, u"Conversion cannot start"_s,
                           u"The conversion list could not be created. Please try again."_s);
        return;
    }
    // The list gets the destination as the item's reference bytes, while the task info gets it as
    // the item's path text.
    TQKitConversionListSetDestination(list, item->reference, item->referenceLength);

    TQTaskInfoRecord record;
    TQKitTaskInfoInit(&record);
    TQKitTaskInfoSetDestination(&record, item->path, std::strlen(item->path));
    TQTaskInfoBatch batch;
    batch.musicImport = musicImport;
    // A batch counts as a source-folder batch only when the picker's special item is selected and
    // the batch is not a library import.
    batch.asSourceFolder = picker->specialItemSelected() != 0 && !musicImport;
    if (!playlistName.isEmpty())
        batch.musicPlaylistName = startConversionImplPreprocessPlaylistName(playlistName).toStdString();
    TQTaskInfoApplySettings(&record, batch);
    // The hook runs after the batch settings, so it sees the record as those settings left it.
    configureTaskInfoTemplate(&record);
    TQKitConversionListSetTaskInfo(list, &record);
    TQTaskInfoDestroy(&record);

    auto* controller =
        new TQCAppProgressWindowController(converter_, list, files, pasteboardDict, trackSearchDict, this);
    // An empty page opens the dialog as it is. Otherwise the dialog opens at the named page and
    // sub-page.
    controller->setPreferencesPageOpener([](const QString& page, const QString& subPage) {
        if (page.isEmpty())
            TQPreferencesDialogShowOnMainThread();
        else
            TQPreferencesDialogShowPageWithLabelOnMainThread(page, subPage);
    });
    // The progress window's context menu gets the same on-open filling of its Destination Folder
    // submenu.
    if (QAction* destination = TQKitMenuItemWithTag(controller->ctxmenu(), kTQMenuTagDestinationFolder))
        TQKitMenuSetWillOpenHandler(destination->menu(), this, [this](QMenu* menu) { menuWillOpenDestination(menu); });
    // Registering lets Close All, quitting and Clear Caches find this progress window.
    progressWindowControllerRegister(controller);
}

// Leaves the record unchanged. startConversionImpl calls it between applying the batch settings
// and giving the record to the list.
void TQCAppMainWindowController::configureTaskInfoTemplate(TQTaskInfoRecord*) {}

QString TQCAppMainWindowController::startConversionImplPreprocessPlaylistName(const QVariant& name)
{
    // A name that is not a string counts as empty.
    const QString text = name.metaType() == QMetaType::fromType<QString>() ? name.toString() : QString();
    QString filtered = QString::fromStdString(TQKitNameFilter(text.toStdString(), 0, 0));
    // Leading dots are stripped after the name filter. If the filter leaves "..mix", the result is
    // "mix". If nothing is left, the fixed default name is used.
    while (filtered.startsWith(u'.'))
        filtered.remove(0, 1);
    return filtered.isEmpty() ? u"Sonvale"_s : filtered;
}

// --- Progress windows ----------------------------------------------------------------------------

void TQCAppMainWindowController::progressWindowControllerRegister(TQCAppProgressWindowController* controller)
{
    progressWindows_.add(controller);
}

void TQCAppMainWindowController::progressWindowControllerUnregister(TQCAppProgressWindowController* controller)
{
    progressWindows_.remove(controller);
}

int TQCAppMainWindowController::progressWindowControllersCloseAll() { return progressWindows_.closeAll(); }

TQCAppProgressWindowController* TQCAppMainWindowController::progressWindowControllerUnfinished() const
{
    return progressWindows_.firstUnfinished();
}

const QList<TQCAppProgressWindowController*>& TQCAppMainWindowController::progressWindowControllers() const
{
    return progressWindows_.controllers();
}

void TQCAppMainWindowController::progressWindowDidClose(TQCAppProgressWindowController* controller)
{
    // Closing a progress window removes it from the list, so it no longer holds up Clear Caches or
    // a quit.
    progressWindowControllerUnregister(controller);
}

void TQCAppMainWindowController::progressWindowMenuCommandId(TQCAppProgressWindowController* controller, int tag)
{
    // A command chosen in a progress window runs with that window as the parent of its panel or
    // alert, not with the main window.
    performActionWithWindowMenuId(controller->window(), tag);
}

// --- Preferences dialog --------------------------------------------------------------------------

void TQCAppMainWindowController::preferencesDialogMenuCommandId(QWidget* dialogWindow, int tag)
{
    // The preferences dialog's commands likewise run with the dialog window as parent.
    performActionWithWindowMenuId(dialogWindow, tag);
}

void TQCAppMainWindowController::preferencesDialogCtxMenuBuildHeader(QMenu*) {}

void TQCAppMainWindowController::preferencesDialogCtxMenuBuildFooter(QMenu* menu)
{
    if (!menu || !mainWindow_)
        return;
    const QMenu* mainMenu = mainWindow_->mainMenu();
    // Items are copied from the main menu by tag. A tag the main menu lacks adds nothing, and it
    // leaves the separators as they are.
    auto addCopy = [&](int tag) -> QAction* {
        const QAction* item = TQKitMenuItemWithTag(mainMenu, tag);
        if (!item)
            return nullptr;
        QAction* copy = TQKitMenuItemCopy(item, menu);
        menu->addAction(copy);
        return copy;
    };
    addCopy(kTQMenuTagBrowse);
    addCopy(kTQMenuTagEnterURL);
    if (TQKitMusicAvailable())
        addCopy(kTQMenuTagImportFromMusic);
    menu->addSeparator();
    // The copied Destination Folder submenu is filled only when it opens, so the copy needs the
    // same handler as the original.
    if (QAction* destination = addCopy(kTQMenuTagDestinationFolder); destination && destination->menu())
        TQKitMenuSetWillOpenHandler(destination->menu(), this, [this](QMenu* m) { menuWillOpenDestination(m); });
    addCopy(kTQMenuTagShowInFinder);
    menu->addSeparator();
    addCopy(kTQMenuTagSettingsForDialog);
    TQAppMenuComplete(menu, 1);
}

void TQCAppMainWindowController::preferencesDialogCtxMenuWillOpenAppInfoKeyword(QMenu* menu, const QString& keyword)
{
    TQAppMenuAddHelpSubmenu(menu, {}, keyword);
}

bool TQCAppMainWindowController::preferencesDialogAppInfoKeywordAllowed()
{
    return TQKitRemoteParamReadInt("TQCAppVersion", 0) == kOnlineFeaturesVersion;
}

// --- Drop panels ---------------------------------------------------------------------------------

TQKitSources TQCAppMainWindowController::dropPanelParsePasteboardMaxCount(TQNSViewDropPanel*,
                                                                           const QMimeData* pasteboard, int maxCount)
{
    // maxCount is passed through unchanged to the pasteboard reader.
    return TQKitPasteboardFiles(pasteboard, maxCount);
}

void TQCAppMainWindowController::dropPanelDragFinishedWithFilesPasteboard(TQNSViewDropPanel* panel,
                                                                          const TQKitSources& files,
                                                                          const QMimeData* pasteboard)
{
    // A drop that yields no sources is ignored.
    if (files.isEmpty())
        return;
    const QString id = panel->panelId();
    if (id == u"DstDir"_s) {
        TQAnalyticsPostEvent("ae_cnv_main_wnd_drop_dest_folder");
        // On the destination panel, the first folder that the picker adds and selects wins. Files,
        // and folders the picker refuses, are passed over.
        for (const TQKitSource& file : files) {
            if (file.path().kind() == kTQKitPathFolder && destinationFolder()->addAndSelectPath(file.path(), {}))
                break;
        }
        return;
    }
    // A panel with any other ID is ignored. A panel with an empty ID is treated as the source
    // panel.
    if (!id.isEmpty() && id != u"SrcFiles"_s)
        return;
    TQAnalyticsPostEvent("ae_cnv_main_wnd_drop_src_files");
    // Tracks dragged from the music library convert with their library tags, once access is granted.
    const QVariantMap tracks = TQKitMusicPasteboardTracks(pasteboard);
    if (!tracks.isEmpty() && panel->window()) {
        // The window is held as a QPointer. If it closes during the delay, the next step finds it
        // null and converts the files as plain files.
        delayedCalls_.perform(kDropFromMusicDelay, [this, window = QPointer<QWidget>(panel->window()), files, tracks] {
            dropPanelDragFinishedWithFilesDropFromTunesStepParseTunesDict(window, files, tracks);
        });
        return;
    }
    startConversionWithFiles(files);
}

void TQCAppMainWindowController::dropPanelDragFinishedWithFilesDropFromTunesStepParseTunesDict(
    QWidget* window, const TQKitSources& files, const QVariantMap& tracks)
{
    // Without access to the library the dragged files are still converted, as plain files.
    if (tracks.isEmpty() || !window || !TQKitMusicAccessRequest(window, u"Import from %1"_s.arg(TQKitMusicAppName()))) {
        startConversionWithFiles(files);
        return;
    }
    const QString playlistName = TQKitMusicPasteboardPlaylistName(tracks);
    // The tracks are stored under the pasteboard key, which startConversionImpl reads and passes
    // to the progress window.
    startConversionWithFiles(files, musicBatchArgs(playlistName, u"tunesPasteboardDict"_s, tracks));
}

void TQCAppMainWindowController::dropPanelOnEvent(TQNSViewDropPanel*, QMouseEvent* event)
{
    // A left double-click on either drop panel raises every visible window.
    if (event->type() == QEvent::MouseButtonDblClick && event->button() == Qt::LeftButton)
        activateAppWindows();
}

// --- Commands ------------------------------------------------------------------------------------

bool TQCAppMainWindowController::validateMenuItem(QAction* item)
{
    // During a quit, every menu item is disabled.
    if (appQuitInProgress_)
        return false;
    const QByteArray action = TQKitMenuItemAction(item);
    // The check mark and the visibility are refreshed here, before the enable rules below, so they
    // stay current even when the item ends up disabled.
    if (action == "stayInFront:")
        item->setChecked(isStayInFront());
    if (action == "checkForUpdates:")
        item->setVisible(TQUpdateCheckCommandIsVisible());
    // These items stay enabled even while the main window shows a sheet.
    if (action == "contactUs:" || action == "openAppInfoURL:" || action == "showPreferences:" ||
        action == "orderFrontStandardAboutPanel:" || action == "terminate:")
        return true;
    // Paste is enabled only when the pasteboard yields at least one source.
    if (action == "paste:")
        return !TQKitPasteboardFiles(nullptr, 1).isEmpty();
    // Every item not named above is disabled while the main window has a sheet open.
    if (TQKitWindowHasSheet(window_))
        return false;
    if (action == "closeAllCustom:")
        return closeAllCustomAccessible();
    return true;
}

void TQCAppMainWindowController::performMenuItem(QAction* item)
{
    // An action name not listed here does nothing, and so does "performClose:" without a window.
    const QByteArray action = TQKitMenuItemAction(item);
    if (action == "delegateAction:")
        delegateAction(item);
    else if (action == "paste:")
        paste(item);
    else if (action == "closeAllCustom:")
        closeAllCustom(item);
    else if (action == "performClose:" && window_)
        window_->close();
    else if (action == "terminate:")
        TQKitAppRequestTerminate();
    else if (action == "showPreferences:")
        showPreferences();
    else if (action == "clearCaches:")
        clearCaches();
    else if (action == "contactUs:")
        contactUs(item);
    else if (action == "openAppInfoURL:")
        openAppInfoURL();
    else if (action == "orderFrontStandardAboutPanel:")
        TQCAppAboutWindow::showAbout();
    else if (action == "checkForUpdates:")
        TQUpdateCheckRunManual(window_);
    else if (action == "stayInFront:")
        stayInFront();
    else if (action == "expandCollapseWindow:")
        expandCollapseWindow();
}

void TQCAppMainWindowController::paste(QObject*)
{
    TQAnalyticsPostEvent("ae_cnv_main_wnd_paste_src_files");
    const TQKitSources files = TQKitPasteboardFiles(nullptr, 0);
    // An empty pasteboard only beeps.
    if (files.isEmpty())
        QApplication::beep();
    else
        startConversionWithFiles(files);
}

void TQCAppMainWindowController::delegateAction(QObject* sender)
{
    // Only a QAction sender counts. Its tag picks the command, with the main window as parent.
    if (auto* item = qobject_cast<QAction*>(sender))
        performActionWithWindowMenuId(window_, TQKitMenuItemTag(item));
}

void TQCAppMainWindowController::performActionWithWindowMenuId(QWidget* window, int tag)
{
    // Tags other than these four are ignored.
    switch (tag) {
    case kTQMenuTagBrowse:
        browseFilesAndStartConversionWithWindow(window);
        break;
    case kTQMenuTagEnterURL:
        enterURLAndStartConversionWithWindow(window);
        break;
    case kTQMenuTagImportFromMusic:
        importFromMusicAndStartConversionWithWindow(window);
        break;
    case kTQMenuTagShowInFinder:
        showInFinderWithWindow(window);
        break;
    default:
        break;
    }
}

void TQCAppMainWindowController::browseFilesAndStartConversionWithWindow(QWidget* window)
{
    // The event is posted before the check, so it also counts clicks that start nothing.
    TQAnalyticsPostEvent("ae_cnv_main_wnd_browse_btn");
    if (appQuitInProgress_ || !window)
        return;
    auto* panel =
        new TQKitOpenPanel(window, u"Convert Files"_s, u"Convert"_s);
    panel->setObjectName(u"browseSourcesPanel"_s);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setDirectory(browseStartFolder());
    // A panel that cannot be attached as a sheet was never shown, so it is deleted here.
    if (!TQKitWindowSheet::of(window)->attach(panel)) {
        delete panel;
        return;
    }
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        // The folder is remembered whether the panel was accepted or cancelled, so the next browse
        // starts there.
        lastBrowseFolder_ = panel->directory().absolutePath();
        if (result == QDialog::Accepted)
            startConversionWithFiles(panel->chosenFiles());
    });
    panel->open();
}

QString TQCAppMainWindowController::browseStartFolder() const
{
    // Where the last browse ended in this run, else the user's music, else the destination.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // On the first browse of a run, lastBrowseFolder_ is empty, so the music folder is used if it
    // exists, then the picker's default path, and an empty string when there is no picker.
    for (const QString& folder : {lastBrowseFolder_, music}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    const TQControlPathPicker* picker = destinationFolder();
    return picker ? picker->defaultPath() : QString();
}

void TQCAppMainWindowController::enterURLAndStartConversionWithWindow(QWidget* window)
{
    TQAnalyticsPostEvent("ae_cnv_main_wnd_enter_url");
    if (appQuitInProgress_)
        return;
    // Each entered address becomes a batch of one source.
    TQCAppMainWindowEnterURLController::runAlert(window,
                                                 [this](const TQKitSource& source) { startConversionWithFiles({source}); });
}

void TQCAppMainWindowController::importFromMusicAndStartConversionWithWindow(QWidget* window)
{
    TQAnalyticsPostEvent("ae_cnv_main_wnd_import_tunes");
    // Nothing happens when library access is refused.
    if (appQuitInProgress_ || !window || !TQKitMusicAccessRequest(window, TQKitMusicAppName()))
        return;
    TQKitMusicPlaylistSheetDescription description;
    description.mode = 1;
    description.accessoryView = new TQCAppMainWindowImportFromMusicView;
    description.message = u"Select %1 %2 playlist and press Continue to convert its tracks:"_s.arg(TQKitMusicLibraryTitle(),
                                                                                                   TQKitMusicAppName());
    TQKitMusicPlaylistSheetRun(window, description, [this, guard = QPointer<TQCAppMainWindowController>(this)](
                                                        const TQKitMusicImportResult& result) {
        // The guard makes the callback do nothing once the controller is gone. A result without
        // paths starts nothing.
        if (guard && !result.paths.isEmpty())
            startConversionWithFiles(result.paths,
                                     musicBatchArgs(result.playlistName, u"tunesTrackSearchDict"_s, result.tracks));
    });
}

QVariantMap TQCAppMainWindowController::musicBatchArgs(const QString& playlistName, const QString& tracksKey,
                                                       const QVariantMap& tracks)
{
    // A missing value travels as a null placeholder, which the receiver does not take.
    return {{u"tunesImport"_s, true},
            {u"tunesPlaylistName"_s, playlistName.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(playlistName)},
            {tracksKey, tracks.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(tracks)}};
}

void TQCAppMainWindowController::showInFinderWithWindow(QWidget*)
{
    TQAnalyticsPostEvent("ae_cnv_main_wnd_show_finder_btn");
    // The folder opens only when the destination passes the test. An empty path means it did not.
    destinationFolder()->testPathAndShowMessage(
        [](const QString& path) {
            if (!path.isEmpty())
                TQKitOpenFolder(path);
        },
        false);
}

void TQCAppMainWindowController::menuWillOpenDestination(QMenu* menu)
{
    // Filled from copies of the picker's pop-up menu items at the moment the submenu opens, so it
    // shows the picker's current folders.
    if (TQControlPathPicker* picker = destinationFolder())
        TQKitMenuCopyItems(menu, picker->popupMenu());
}

void TQCAppMainWindowController::showPreferences() { TQPreferencesDialogShowOnMainThread(); }

void TQCAppMainWindowController::preferencesButton()
{
    // The collapsed window has its menu bar hidden, so its Settings button opens the pop-up menu 5
    // pixels below the button instead of the dialog.
    if (isCollapsed() && mainWindow_) {
        QPushButton* button = mainWindow_->preferencesButton();
        mainWindow_->popupMenu()->popup(button->mapToGlobal(QPoint(0, button->height() + 5)));
        return;
    }
    showPreferences();
}

void TQCAppMainWindowController::clearCaches()
{
    TQAnalyticsPostEvent("ae_cnv_main_wnd_clear_caches");
    // Refused while any progress window is unfinished. The notice goes on that progress window.
    if (TQCAppProgressWindowController* busy = progressWindowControllerUnfinished()) {
        TQKitShowNoticeBox(busy->window(), u"Clear Caches"_s, u"Cannot clear caches while the conversion is in progress."_s);
        return;
    }
    const QVariantMap description{
        {u"title"_s, u"Clear Caches"_s},
        {u"message"_s, u"Clearing caches may slow down loading tags from the network.\nAre you sure you want to continue?"_s},
        {u"defaultButton"_s, u"Clear Caches"_s},
        {u"alternateButton"_s, u"Cancel"_s},
    };
    TQKitRunAlert(window_, description, [this](int button, bool) {
        // Only the default button clears the caches. Cancel does nothing.
        if (button != kTQKitAlertDefaultButton)
            return;
        TQKitClearCaches();
        TQKitShowNoticeBox(window_, u"Clear Caches"_s, u"Caches have been successfully cleared."_s);
    });
}

void TQCAppMainWindowController::contactUs(QObject* sender)
{
    TQAnalyticsPostEvent("ae_cnv_page_contact_us");
    // The sender can be the help button or a menu item. The info menu is shown at it only with the
    // online features; otherwise support opens directly.
    if (TQKitRemoteParamReadInt("TQCAppVersion", 0) == kOnlineFeaturesVersion)
        TQAppInfoMenuShowAtView(sender, u"main"_s, 0, -3);
    else
        TQAppInfoOpenSupport();
}

void TQCAppMainWindowController::openAppInfoURL()
{
    TQAnalyticsPostEvent("ae_cnv_page_app");
    TQKitOpenURL(TQKitAppInfo::current().productPageUrl);
}

void TQCAppMainWindowController::activateAppWindows()
{
    // Every visible window is raised first, and then the main window is shown.
    for (QWidget* window : visibleWindows())
        window->raise();
    TQKitMainWindowShow(window_);
}

void TQCAppMainWindowController::showIntroductoryToolTips()
{
    // No tips before windowDidLoad has finished, before the remote parameters are loaded, without
    // the online features, or during a quit.
    if (!introductoryToolTipsEnabled_ || !TQKitRemoteParamsLoaded() ||
        TQKitRemoteParamReadInt("TQCAppVersion", 0) != kOnlineFeaturesVersion || appQuitInProgress_)
        return;
    // Cancelling first means repeated calls within the delay produce only one showing, from the
    // last call.
    delayedCalls_.cancel(kIntroToolTipsTag);
    delayedCalls_.perform(kIntroToolTipsDelay, [this] { showIntroductoryToolTipsImpl(); }, kIntroToolTipsTag);
}

void TQCAppMainWindowController::showIntroductoryToolTipsImpl()
{
    if (!mainWindow_)
        return;
    // An offered new version takes the place of the tips, as does a running update check or its
    // open window.
    if (TQKitNewVersionAvailable() && TQUpdateOfferNewVersion(window_))
        return;
    if (TQUpdateCheckIsBusy() || TQUpdateCheckWindowIsOpen())
        return;
    TQCAppMainWindowOfferIntroTips(mainWindow_, {.showPreferences = [this] { showPreferences(); },
                                                 .showIntroductoryToolTips = [this] { showIntroductoryToolTips(); },
                                                 .contactUs = [this] { contactUs(mainWindow_->helpButton()); },
                                                 .expandCollapseWindow = [this] { expandCollapseWindow(); }});
}

// --- Stay in front -------------------------------------------------------------------------------

void TQCAppMainWindowController::stayInFront()
{
    // The new choice is saved under the key for the window's current state, collapsed or full.
    const bool inFront = !isStayInFront();
    setStayInFront(inFront);
    setStayInFrontSettingCollapsed(inFront, isCollapsed());
}

void TQCAppMainWindowController::setStayInFront(bool inFront)
{
    TQKitWindowSetStayInFront(window_, inFront);
}

bool TQCAppMainWindowController::isStayInFront() const
{
    // Read from the window's flags, so it reflects whatever TQKitWindowSetStayInFront last
    // applied.
    return window_ && window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TQCAppMainWindowController::setStayInFrontSettingCollapsed(bool inFront, bool collapsed)
{
    TQCAppMainWindowCollapse::setStayInFrontSettingCollapsed(inFront, collapsed);
}

bool TQCAppMainWindowController::getStayInFrontSettingCollapsed(bool collapsed)
{
    return TQCAppMainWindowCollapse::getStayInFrontSettingCollapsed(collapsed);
}

// --- Collapse ------------------------------------------------------------------------------------

void TQCAppMainWindowController::initExpandCollapseWindow()
{
    connect(mainWindow_->zoomButton(), &QToolButton::clicked, this, [this] { expandCollapseWindow(); });
    collapse_ = std::make_unique<TQCAppMainWindowCollapse>(mainWindow_);
    // The saved state is restored without animation.
    collapse_->setCollapsed(getCollapsedSetting(), false);
}

void TQCAppMainWindowController::expandCollapseWindow()
{
    // Ignored until the collapse helper exists and while the window has a sheet open.
    if (!collapse_ || TQKitWindowHasSheet(window_))
        return;
    const bool collapse = !isCollapsed();
    // Starting from the full window, this collapses with animation, saves true, and applies the
    // collapsed stay-in-front choice, which is true when unset.
    setCollapsed(collapse, true);
    setCollapsedSetting(collapse);
    setStayInFront(getStayInFrontSettingCollapsed(collapse));
}

void TQCAppMainWindowController::fontDidChange()
{
    // Refits the window after a font change, keeping its collapsed or full state.
    if (collapse_)
        collapse_->refit();
}

bool TQCAppMainWindowController::isCollapsed() const { return collapse_ && collapse_->isCollapsed(); }

void TQCAppMainWindowController::setCollapsed(bool collapsed, bool animate)
{
    if (collapse_)
        collapse_->setCollapsed(collapsed, animate);
}

void TQCAppMainWindowController::setCollapsedSetting(bool collapsed)
{
    TQCAppMainWindowCollapse::setCollapsedSetting(collapsed);
}

bool TQCAppMainWindowController::getCollapsedSetting() { return TQCAppMainWindowCollapse::getCollapsedSetting(); }

// --- Closing and quitting ------------------------------------------------------------------------

bool TQCAppMainWindowController::closeAllCustomAccessible() const { return !visibleWindows().isEmpty(); }

void TQCAppMainWindowController::closeAllCustom(QObject* sender)
{
    const QList<QWidget*> windows = visibleWindows();
    const auto withSheet = std::count_if(windows.begin(), windows.end(), [](QWidget* w) { return TQKitWindowHasSheet(w); });
    if (windows.isEmpty())
        return;
    // The sender is held as a QPointer because it can be deleted while the question is open.
    QPointer<QObject> from(sender);
    // An unfinished conversion asks every time, whatever closeAllConfirmation_ would decide.
    if (progressWindowControllerUnfinished()) {
        activateAppWindows();
        TQKitAskQuestion(window_, u"The conversion is in progress"_s,
                         u"Are you sure you want to stop the conversion and close all windows?"_s, kQuestionStyle,
                         [this, from](int answer, bool) {
                             if (answer == kTQKitQuestionConfirmed)
                                 closeAllCustomImpl(from);
                         });
        return;
    }
    // This is true only when the single visible window is the main window itself.
    const bool onlyMainWindow = windows.size() == 1 && window_ && window_->isVisible();
    if (!closeAllConfirmation_.isNeeded(withSheet, onlyMainWindow)) {
        closeAllCustomImpl(sender);
        return;
    }
    activateAppWindows();
    closeAllConfirmation_.ask(window_, withSheet == 0, [this, from] { closeAllCustomImpl(from); });
}

void TQCAppMainWindowController::closeAllCustomImpl(QObject*)
{
    TQPreferencesDialogCloseForGood();
    const int closed = progressWindowControllersCloseAll();
    // Each progress window closed counts as one rating event. The first event that shows the
    // prompt stops the closing, so the other windows and the main window stay open. For example,
    // with three closed, at most three events are counted.
    for (int i = 0; i < closed; ++i) {
        if (TQRatingPromptIncrementSigEventAndRate(window_))
            return;
    }
    closeOtherWindows();
    if (window_ && window_->isVisible())
        window_->close();
}

bool TQCAppMainWindowController::windowShouldClose()
{
    // During a quit the close always goes ahead. Otherwise the close counts a rating event and is
    // refused when that event shows the prompt.
    return appQuitInProgress_ || !TQRatingPromptIncrementSigEventAndRate(window_);
}

int TQCAppMainWindowController::closeAndRequestQuitApp(QObject*)
{
    // Returns 1 only when closeAndQuitApp ran at once. A sheet, the rating prompt or an open
    // question give 0, and the quit then waits or is dropped.
    if (TQKitWindowHasSheet(window_)) {
        activateAppWindows();
        return 0;
    }
    // Closing the main window has counted its event already; only a quit with it open counts here.
    if (window_ && window_->isVisible() && TQRatingPromptIncrementSigEventAndRate(window_))
        return 0;
    if (!progressWindows_.isEmpty()) {
        activateAppWindows();
        // The question's wording depends on whether any progress window is still converting.
        const bool converting = progressWindowControllerUnfinished() != nullptr;
        TQKitAskQuestion(
            window_, converting ? u"The conversion is in progress"_s : u"Close all windows and exit"_s,
            converting ? u"Are you sure you want to stop the conversion, close all windows and exit the application?"_s
                       : u"Are you sure you want to close all windows and exit the application?"_s,
            kQuestionStyle, [this](int answer, bool) {
                if (answer == kTQKitQuestionConfirmed)
                    delayedCalls_.perform(kQuitAfterQuestionDelay, [this] { closeAndQuitApp(); });
            });
        return 0;
    }
    closeAndQuitApp();
    return 1;
}

void TQCAppMainWindowController::closeAndQuitApp()
{
    // Set first, so that requests arriving during the wait are refused.
    appQuitInProgress_ = true;
    progressWindowControllersCloseAll();
    // A busy converter keeps the quit waiting. Dragging is turned off on both panels, and the
    // timer calls waitForCloseTimerProc, which comes back here once the converter is idle.
    if (converter_ && !TQKitConverterIsIdle(converter_)) {
        if (mainWindow_) {
            mainWindow_->dstDirPanel()->setDraggingEnabled(false);
            mainWindow_->srcFilesPanel()->setDraggingEnabled(false);
        }
        waitForClose_.start();
        return;
    }
    waitForClose_.stop();
    // The converter is destroyed before the windows close.
    TQKitConverterDestroy(&converter_);
    TQPreferencesDialogClose();
    closeOtherWindows();
    if (window_ && window_->isVisible())
        window_->close();
}

// Help, About and every other window of ours go with the main window: one left open would keep
// the process alive after Quit or Close All, behind a main window that takes nothing any more.
void TQCAppMainWindowController::closeOtherWindows()
{
    QList<QPointer<QWidget>> others;
    // The windows are collected as QPointers before any of them closes, because closing one can
    // delete others.
    TQKitForEachWindow([this, &others](QWidget* window) {
        if (window != window_)
            others.append(window);
    });
    for (const QPointer<QWidget>& window : others) {
        // The pointer is tested again after close, because close can delete the window. A window
        // that refuses to close is hidden.
        if (window && !window->close() && window)
            window->hide();
    }
}

void TQCAppMainWindowController::waitForCloseTimerProc()
{
    // An idle or missing converter lets the quit finish.
    if (!converter_ || TQKitConverterIsIdle(converter_)) {
        closeAndQuitApp();
        return;
    }
    // Shows how many processes are still running, with a choice to quit without waiting.
    waitForClose_.showProcesses(window_, TQKitConverterProcessCount(converter_), [this] { quitNow(); });
}

void TQCAppMainWindowController::quitNow()
{
    TQKitConverterDestroy(&converter_); // ends the conversion processes that still run
    // converter_ is now null, so closeAndQuitApp no longer waits.
    closeAndQuitApp();
}
