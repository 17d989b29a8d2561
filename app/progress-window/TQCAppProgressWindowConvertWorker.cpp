/*
 * Prepares one batch on a detached thread. start() creates a shared worker, bumps a process-wide
 * counter and lets run() walk through steps(). steps() turns the window's sources into list items,
 * asks each blocking question through the prompts object and finally queues the conversion start
 * on the main thread. A stop of the list, checked between steps, ends the worker quietly; a
 * refusal goes through endAndClose(), which records in closeWindow_ or stoppedForSettings_ what
 * run() then posts to the window. Window updates are always queued on the main thread behind a
 * QPointer, so a destroyed window simply drops them; TQScanProgress reports the music-track search
 * the same way.
 */
#include "app/progress-window/TQCAppProgressWindowConvertWorker.h"

#include "app/progress-window/TQCAppProgressWindowController.h"
#include "app/progress-window/TQCAppProgressWindowPrompts.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConversionListItem.h"
#include "engine/TQKitConverter.h"
#include "lifecycle/TQAnalytics.h"
#include "lifecycle/TQConversionStatistics.h"
#include "platform/tqkit-ui/TQKitAlertRequest.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMainThread.h"
#include "platform/tqkit-ui/TQKitMusicApp.h"
#include "platform/tqkit-ui/TQKitMusicPlaylistSheet.h"
#include "platform/tqkit-ui/TQKitReachability.h"
#include "platform/tqkit/TQKitPaths.h"
#include "platform/tqkit/TQKitProgressTracker.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQTaskInfoRecord.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Incremented in start() before the thread exists and decremented as the last step of run(), so it
// counts a worker from launch until it has released its list.
std::atomic<int> TQConvertWorkerCount{0};

// Passed as the flags word to TQKitConversionListAddSources only when the remote parameter
// TQCAppNoYD is nonzero; otherwise the word is 0.
constexpr uint32_t kNoYDFlag = 0x20000;
// Upper bound on the folder URLs checkFolders collects after the alternate button; the loop stops
// once this many are gathered.
constexpr int kMaxFoldersShown = 6;

bool pathIsFolder(const std::string& path) { return TQKitPathType(path.c_str()) == kTQKitPathFolder; }

// Every folder of `folders` that this user cannot write into goes to `notWritable`.
bool pathsAreWritable(const std::vector<std::string>& folders, std::vector<std::string>& notWritable)
{
    // Cleared first because checkFolders calls this twice with the same vector, and the second
    // call must report only the folders still unwritable.
    notWritable.clear();
    for (const std::string& folder : folders) {
        // access() with W_OK tests write permission for the real user; any nonzero return,
        // including one for a missing folder, counts as not writable.
        if (::access(folder.c_str(), W_OK) != 0)
            notWritable.push_back(folder);
    }
    return notWritable.empty();
}

// Without a permission broker every folder the user can reach is granted; unwritable ones are
// caught by the writability test after it.
bool folderAccessRequest(const std::string&) { return true; }

// The progress of finding dropped music tracks, shown in the window: the bar turns determinate
// with the first value; at the end the top line and the bar go back to searching.
class TQScanProgress final : public TQKitProgressTracker {
public:
    TQScanProgress(TQKitConversionList* list, QPointer<TQCAppProgressWindowController> controller)
        : list_(list), controller_(std::move(controller))
    {
    }
    // Runs when resolveMusicTracks leaves the tracker's scope, so this reset is queued after every
    // progress update posted during the search; the captured copy of determinate_ says whether the
    // bar must go back to indeterminate.
    ~TQScanProgress() override
    {
        perform([determinate = determinate_](TQCAppProgressWindowController& controller) {
            controller.setStatusTopWithString(u"default"_s);
            if (determinate)
                controller.setProgressIndicatorIndeterminateOn();
        });
    }
    // The search stops either through the tracker's own flag or as soon as the window stops the
    // conversion list.
    bool IsStopped() const override { return TQKitProgressTracker::IsStopped() || TQKitConversionListIsStopped(list_); }
    void setProgress(double value) override
    {
        TQKitProgressTracker::setProgress(value);
        // Only the first value flips the bar to determinate: values 0.1 then 0.4 post "off, 0.1"
        // and then just "0.4".
        const bool first = !determinate_;
        determinate_ = true;
        perform([first, value](TQCAppProgressWindowController& controller) {
            if (first)
                controller.setProgressIndicatorIndeterminateOff();
            controller.setProgressIndicatorValue(value);
        });
    }

private:
    void perform(std::function<void(TQCAppProgressWindowController&)> call) const
    {
        // The controller is checked on the main thread, not here, so an update for a window
        // destroyed in the meantime is dropped.
        TQKitPerformOnMainThread(QCoreApplication::instance(), [controller = controller_, call = std::move(call)] {
            if (controller)
                call(*controller);
        });
    }

    // Borrowed: the worker keeps its retained list reference for as long as this tracker lives.
    TQKitConversionList* list_;
    QPointer<TQCAppProgressWindowController> controller_;
    bool determinate_ = false;
};

} // namespace

int TQCAppProgressWindowConvertWorker::runningCount() { return TQConvertWorkerCount.load(); }

void TQCAppProgressWindowConvertWorker::start(TQCAppProgressWindowController* controller, TQKitConversionList* list,
                                              std::shared_ptr<TQCAppProgressWindowPrompts> prompts, TQKitSources paths,
                                              bool acceptListSettings)
{
    // The thread lambda's copy of the shared_ptr is what keeps the worker alive until run()
    // returns. The constructor is private, hence new rather than make_shared.
    auto worker = std::shared_ptr<TQCAppProgressWindowConvertWorker>(new TQCAppProgressWindowConvertWorker(
        controller, list, std::move(prompts), std::move(paths), acceptListSettings));
    // Counted before the thread runs, so a window opened right after sees this one.
    ++TQConvertWorkerCount;
    // Never joined; the outcome shows only through queued controller calls and runningCount().
    std::thread([worker] { worker->run(); }).detach();
}

// tunesPasteboardDict_ is copied from the controller here, on the caller's thread, so the worker
// thread does not read it from the controller later.
TQCAppProgressWindowConvertWorker::TQCAppProgressWindowConvertWorker(
    TQCAppProgressWindowController* controller, TQKitConversionList* list,
    std::shared_ptr<TQCAppProgressWindowPrompts> prompts, TQKitSources paths, bool acceptListSettings)
    : controller_(controller), list_(list), prompts_(std::move(prompts)), paths_(std::move(paths)),
      tunesPasteboardDict_(controller ? controller->tunesPasteboardDict() : QVariantMap()),
      acceptListSettings_(acceptListSettings)
{
    // Retained so the list stays valid for the whole run; run() releases it once at the end.
    if (list_)
        TQKitConversionListRetain(list_);
}

void TQCAppProgressWindowConvertWorker::run()
{
    // Only a false result leads to a window message; a true result has already queued the
    // conversion start. Returns caused by a stop set neither flag and post nothing.
    if (!steps()) {
        if (closeWindow_)
            postToController(&TQCAppProgressWindowController::close);
        else if (stoppedForSettings_)
            postToController(&TQCAppProgressWindowController::showStoppedBeforeStart);
    }
    if (list_)
        TQKitConversionListRelease(list_);
    // From here on stopped() reports true.
    list_ = nullptr;
    --TQConvertWorkerCount;
}

bool TQCAppProgressWindowConvertWorker::stopped() const
{
    return list_ == nullptr || TQKitConversionListIsStopped(list_);
}

bool TQCAppProgressWindowConvertWorker::waitForSheet()
{
    // Polls every 500 ms while another sheet is attached, so two questions never show at once. A
    // stop during the wait ends it, and the final check catches a stop right after the sheet has
    // gone.
    while (prompts_->windowHasAttachedSheetSafe()) {
        if (stopped())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return !stopped();
}

// Always returns false, so callers can write "return endAndClose();" to end steps().
bool TQCAppProgressWindowConvertWorker::endAndClose()
{
    // After "Settings..." the user comes back to this window: it stays and says the batch stopped.
    if (prompts_->preferencesPageRequested()) {
        // Stopping the list makes every later stopped() check true.
        TQKitConversionListStop(list_);
        stoppedForSettings_ = true;
    } else {
        closeWindow_ = true;
    }
    return false;
}

void TQCAppProgressWindowConvertWorker::postToController(void (TQCAppProgressWindowController::*method)())
{
    QPointer<TQCAppProgressWindowController> controller = controller_;
    TQKitPerformOnMainThread(QCoreApplication::instance(), [controller, method] {
        if (controller)
            (controller.data()->*method)();
    });
}

void TQCAppProgressWindowConvertWorker::setStatusTop(const QString& text)
{
    QPointer<TQCAppProgressWindowController> controller = controller_;
    TQKitPerformOnMainThread(QCoreApplication::instance(), [controller, text] {
        if (controller)
            controller->setStatusTopWithString(text);
    });
}

bool TQCAppProgressWindowConvertWorker::steps()
{
    if (stopped())
        return false;
    // Works on a copy so that paths_ keeps the original drop, which the accept-all-files branch
    // below passes on unchanged.
    TQKitSources paths = paths_;
    // A drop from the music app carries a pasteboard dictionary; the files of its tracks replace
    // the copied sources.
    if (!tunesPasteboardDict_.isEmpty() && !resolveMusicTracks(paths))
        return false;

    // The sources as the engine takes them, in order.
    std::vector<std::string> sources;
    for (const TQKitSource& source : paths) {
        if (!source.isEmpty())
            sources.push_back(source.toStdString());
    }
    if (stopped())
        return false;
    // On the pass started with acceptListSettings_ false, sources that already became items are
    // removed first.
    if (!acceptListSettings_)
        dropSourcesAlreadyListed(sources);
    if (sources.empty())
        return false; // the window keeps its searching text

    postToController(&TQCAppProgressWindowController::resetSuppressCounter);
    TQKitConversionListPrepareSources(list_, sources);
    if (stopped())
        return false;

    // The prompts ending in NonMT are called here on the worker thread; false means the user
    // declined, and the batch ends through endAndClose().
    if (!prompts_->showLimitDurationWarningIfEnabledNonMT(list_))
        return endAndClose();

    // local and network are kept because they also decide which count is checked further down.
    const bool local = TQKitConversionListHasLocalSources(list_, sources);
    if (local) {
        if (stopped())
            return false;
        if (!prompts_->showMoveToTrashSourceFilesWarningIfEnabledNonMT(list_))
            return endAndClose();
    }

    if (stopped())
        return false;
    const bool network = TQKitConversionListHasNetworkSources(list_, sources);
    if (network) {
        if (stopped())
            return false;
        // A question appears only when the network is down; a reachable network passes without
        // one.
        if (!TQKitIsNetworkReachable() && !prompts_->showNetworkUnreachableWarningNonMTAboutNetworkDownloader())
            return endAndClose();
    }

    if (stopped())
        return false;
    TQTaskInfoRecord record;
    TQKitConversionListGetTaskInfo(list_, &record);
    // Tags would come from the network but it is unreachable: the task is switched to local tags
    // before the user is told, so the engine does not use the network even if the user goes on.
    if (!record.stripTags && record.loadTagsFromNetwork && !TQKitIsNetworkReachable()) {
        record.loadTagsFromNetwork = false;
        TQKitConversionListSetTaskInfo(list_, &record);
        if (!waitForSheet())
            return false;
        if (!prompts_->showNetworkUnreachableWarningNonMTAboutTags())
            return endAndClose();
    }

    if (stopped())
        return false;
    // Access is requested only for the folder the list names, and only if the list reports its
    // sources as not accessible.
    if (!TQKitConversionListSourcesAccessible(list_, sources)) {
        std::string folder;
        if (TQKitConversionListFolderNeedingAccess(list_, sources, folder)) {
            if (!waitForSheet())
                return false;
            if (!folderAccessRequest(folder))
                return endAndClose();
        }
    }

    if (stopped())
        return false;
    const uint32_t flagsWord = TQKitRemoteParams::shared().readInt("TQCAppNoYD", 0) != 0 ? kNoYDFlag : 0;
    TQKitConversionListAddSources(list_, sources, flagsWord, TQKitConversionListScanValue(list_));
    if (stopped())
        return false;

    // An output folder the list cannot report is treated as none, which skips the access request
    // below.
    std::string outputFolder;
    if (!TQKitConversionListOutputDirectory(list_, outputFolder))
        outputFolder.clear();
    if (TQKitConversionListDestinationNeedsAccess(list_) && !outputFolder.empty()) {
        if (!waitForSheet())
            return false;
        if (!folderAccessRequest(outputFolder))
            return endAndClose();
    }

    if (stopped())
        return false;
    // Read again so that the check sees the task as it stands after the sources were added.
    TQKitConversionListGetTaskInfo(list_, &record);
    if (record.stripTags || !record.loadTagsFromNetwork) {
        if (!waitForSheet())
            return false;
        if (!prompts_->showLoadTagsFromNetworkMessageAndUpdateTask(record, list_, TQKitArtworkDownloadUseful(list_)))
            return endAndClose();
    }

    if (stopped())
        return false;
    // A local-only drop on a normal pass counts accepted items; any other case counts all items.
    // For example, a local drop with 5 items but 0 accepted takes the zero branch.
    const size_t count = local && !network && acceptListSettings_ ? TQKitConversionListAcceptedCount(list_)
                                                                   : TQKitConversionListItemCount(list_);
    if (count == 0) {
        TQKitConversionListGetTaskInfo(list_, &record);
        // This product has no list of source extensions, so an empty batch may accept every file.
        if (!record.acceptNonMediaFiles) {
            if (!waitForSheet())
                return false;
            if (!prompts_->showNoFilesFoundAcceptAllFiles())
                return endAndClose();
            // On yes, the window is asked to start again from the original paths_ with false as
            // the second argument. Returning false with neither flag set leaves the window open
            // for that new start.
            QPointer<TQCAppProgressWindowController> controller = controller_;
            TQKitPerformOnMainThread(QCoreApplication::instance(), [controller, paths = paths_] {
                if (controller)
                    controller->startConvertProcessImpl(paths, false);
            });
            return false;
        }
        // Non-media files are already accepted here, so an empty list means nothing was found: the
        // user is told and the window closes.
        if (TQKitConversionListItemCount(list_) == 0) {
            if (waitForSheet())
                prompts_->showNoFilesFoundMessage();
            return endAndClose();
        }
    }

    TQKitConversionListGetTaskInfo(list_, &record);
    // Folder checks matter only when results go to the source folders.
    if (record.asSourceFolder && !checkFolders(outputFolder))
        return false;

    setStatusTop(u"Starting Conversion..."_s);
    TQStatsSendConversionPreferenceEvents(list_);
    // Queued last, after the status text, so the window starts converting only once every question
    // above has been answered.
    postToController(&TQCAppProgressWindowController::startConvertProcessImplCompletion);
    return true;
}

bool TQCAppProgressWindowConvertWorker::resolveMusicTracks(TQKitSources& paths)
{
    setStatusTop(u"Searching tracks in %1 database..."_s.arg(TQKitMusicAppName()));
    QVariantMap trackSearchDict;
    TQKitSources found;
    {
        // The scope ends right after the search, so the tracker's destructor queues the reset of
        // the status line and bar before anything else is posted.
        TQScanProgress tracker(list_, controller_);
        found = TQKitMusicResolveTracks(tracker, tunesPasteboardDict_, trackSearchDict);
    }
    if (stopped())
        return false;
    if (found.isEmpty()) {
        if (waitForSheet())
            prompts_->showNoFilesFoundMessage();
        return endAndClose();
    }
    paths = found;
    // Queued before the conversion starts, so the tag requests of the engine find it.
    QPointer<TQCAppProgressWindowController> controller = controller_;
    TQKitPerformOnMainThread(QCoreApplication::instance(), [controller, trackSearchDict] {
        if (controller)
            controller->setTunesTrackSearchDict(trackSearchDict);
    });
    return true;
}

void TQCAppProgressWindowConvertWorker::dropSourcesAlreadyListed(std::vector<std::string>& sources) const
{
    // The "accept all files" pass runs over the same sources: files that already became items in
    // the first pass must not be converted twice.
    std::vector<TQKitConversionListItem*> items;
    TQKitConversionListGetItems(list_, items);
    std::set<std::string> listed;
    for (TQKitConversionListItem* item : items) {
        std::string path;
        // Paths are matched as exact strings, so the same file spelled differently is not filtered
        // out.
        listed.insert(TQKitConversionListItemPath(item, path));
    }
    std::erase_if(sources, [&listed](const std::string& source) { return listed.count(source) != 0; });
}

bool TQCAppProgressWindowConvertWorker::checkFolders(const std::string& outputFolder)
{
    setStatusTop(u"Checking Folders..."_s);
    std::vector<std::string> folders;
    std::vector<std::string> notWritable;
    // Nothing to check when results are not written beside the sources, when the folders cannot be
    // collected, or when all of them are writable.
    if (!(TQKitConversionListFlags(list_, 0) & TQKitConversionList::kResultsBesideSources) ||
        !TQKitConversionListCollectFolders(list_, 2, folders) || pathsAreWritable(folders, notWritable))
        return true;

    if (!waitForSheet())
        return false;
    // Access to a non-empty output folder is requested before the writability test is repeated.
    if (!outputFolder.empty() && !folderAccessRequest(outputFolder))
        return endAndClose();
    if (stopped())
        return false;
    if (pathsAreWritable(folders, notWritable))
        return true;
    if (!waitForSheet())
        return false;

    const int button = prompts_->showDestinationNotWritable(!notWritable.empty());
    // Default button: convert anyway with asSourceFolder turned off, and let the conversion start.
    if (button == kTQKitAlertDefaultButton) {
        TQTaskInfoRecord record;
        TQKitConversionListGetTaskInfo(list_, &record);
        record.asSourceFolder = false;
        TQKitConversionListSetTaskInfo(list_, &record);
        return true;
    }
    // Alternate button: open up to kMaxFoldersShown of the unwritable folders that exist as
    // folders, on the main thread, then end like any other refusal.
    if (button == kTQKitAlertAlternateButton) {
        QList<QUrl> urls;
        for (const std::string& folder : notWritable) {
            if (pathIsFolder(folder))
                urls.append(TQKitFilePath::fromBytes(folder).url());
            if (urls.size() == kMaxFoldersShown)
                break;
        }
        if (!urls.isEmpty()) {
            TQKitPerformOnMainThread(QCoreApplication::instance(), [urls] {
                for (const QUrl& url : urls)
                    QDesktopServices::openUrl(url);
            });
        }
    }
    return endAndClose();
}
