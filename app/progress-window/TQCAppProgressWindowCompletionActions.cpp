/*
 * Carries out the commands offered once a conversion list has results: showing them in the file
 * manager, opening them in an installed Lyrebook application or on its product page, and adding
 * them to a playlist of the music application. It also provides two tests used to decide which
 * links to show. Every command collects result paths by enumerating the list with one of the
 * TQResultPath callbacks into a TQResultPathSet, then turns those paths into text. It reports
 * failure with a message box on window_. The product-page flag is process-wide, so all instances
 * share it.
 */
#include "app/progress-window/TQCAppProgressWindowCompletionActions.h"

#include "app/controls/TQLyrebook.h"
#include "app/progress-window/TQCAppProgressWindowiTunesController.h"
#include "app/progress-window/TQResultPathSet.h"
#include "engine/TQKitConversionList.h"
#include "lifecycle/TQAnalytics.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMainThread.h"
#include "platform/tqkit-ui/TQKitMusicApp.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"
#include "platform/tqkit/TQTaskInfoRecord.h"

#include <QPointer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The largest number of files or folders handed to the file manager for selection. A larger set
// falls through to opening a folder instead.
constexpr size_t kMaxSelectedItems = 499;

// The product page was opened in this process already (the automatic opening shows it once).
bool lyrebookPageOpened = false;

// The callback decides which results enter the set, and the enumeration receives the set as its
// context pointer.
TQResultPathSet collectResults(const TQKitConversionList* list, TQKitResultCallback callback)
{
    TQResultPathSet set;
    TQKitConversionListEnumerateResults(list, callback, nullptr, &set);
    return set;
}

// A path whose text comes out empty is dropped, so the returned list can be shorter than paths.
QStringList textsOf(const std::vector<std::string>& paths)
{
    QStringList texts;
    for (const std::string& path : paths) {
        const QString text = TQKitFilePath::fromBytes(path).text();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

} // namespace

bool TQCAppProgressWindowCompletionActions::hasExportableResult(const TQKitConversionList* list)
{
    return !collectResults(list, TQResultPathFindExportable).files.empty();
}

bool TQCAppProgressWindowCompletionActions::isMusicIncompatible(const TQTaskInfoRecord& record)
{
    const auto oneOf = [](int32_t value, std::initializer_list<int32_t> codes) {
        return std::find(codes.begin(), codes.end(), value) != codes.end();
    };
    // furtherOptions3[0] is consulted only when formatCode is 2, and m4aOptions.codec only when it
    // is 4. A formatCode of 5 counts as incompatible whatever its options.
    return record.formatCode == 5 || (record.formatCode == 2 && oneOf(record.furtherOptions3[0], {22, 23, 27, 28})) ||
           (record.formatCode == 4 && oneOf(record.m4aOptions.codec, {38, 39, 40}));
}

void TQCAppProgressWindowCompletionActions::showInFileManager(TQKitConversionList* list)
{
    if (!TQKitConversionListHasResults(list))
        return;
    TQAnalyticsPostEvent("ae_cnv_open_conv_finder");
    const TQResultPathSet set = collectResults(list, TQResultPathCollect);
    // The narrowest view is tried first. Files that all sit in one folder (say 12 files) are
    // selected there. Files spread over several folders under one parent select those folders, or
    // open the folder when only one remains. Otherwise the common folder opens. The message
    // appears only when every step fails.
    if (set.folders.size() == 1 && set.files.size() <= kMaxSelectedItems) {
        if (TQKitRevealItemsInFileManager(textsOf(set.files)))
            return;
    }
    if (set.parentFolders.size() == 1 && set.folders.size() <= kMaxSelectedItems) {
        const QStringList folders = textsOf(set.folders);
        // The count is checked again because textsOf may have dropped folders.
        if (folders.size() == 1 && TQKitOpenFolder(folders.first()))
            return;
        if (folders.size() > 1 && TQKitRevealItemsInFileManager(folders))
            return;
    }
    if (!set.commonFolder.empty() && TQKitOpenFolder(TQKitFilePath::fromBytes(set.commonFolder).text()))
        return;
    TQKitShowMessageBox(window_, u"Show in File Manager"_s, u"Could not find converted files."_s, 0);
}

void TQCAppProgressWindowCompletionActions::openInLyrebook(TQKitConversionList* list, bool force)
{
    if (!TQKitConversionListHasResults(list))
        return;
    QStringList files;
    bool first = true;
    // Results are collected only when the first installed identifier comes up, so nothing is
    // collected when none is installed. The identifiers are then tried in order until one opens
    // the files.
    for (const QString& identifier : TQLyrebookFindInstalled(0)) {
        if (first) {
            first = false;
            files = textsOf(collectResults(list, TQResultPathCollectExportable).files);
            if (files.isEmpty()) {
                TQKitShowMessageBox(window_, u"Export to Lyrebook"_s,
                                    u"Could not find converted files, suitable for export to Lyrebook."_s, 0);
                return;
            }
        }
        if (TQKitOpenFilesWithApplication(identifier, files)) {
            TQAnalyticsPostEvent("ae_cnv_open_conv_lyrebook");
            return;
        }
    }
    // Without force, the product page opens at most once per process; a call with force set opens
    // it again.
    if (!force && lyrebookPageOpened)
        return;
    lyrebookPageOpened = true;
    TQLyrebookOpenLink();
    TQAnalyticsPostEvent("ae_cnv_open_lyrebook_page");
}

void TQCAppProgressWindowCompletionActions::sendToMusic(TQKitConversionList* list, std::function<void()> closeWindow)
{
    if (!TQKitConversionListHasResults(list))
        return;
    TQAnalyticsPostEvent("ae_cnv_open_conv_itunes");
    // The results' own bytes, so that a name that is not UTF-8 is found and told as any other.
    const std::vector<std::string> files = collectResults(list, TQResultPathCollectExportable).files;
    // Nothing exportable means no playlist question at all, only the message.
    if (files.empty()) {
        TQKitShowMessageBox(window_, TQKitMusicExportTitle(),
                            u"Could not find converted files, suitable for export to %1."_s.arg(TQKitMusicAppName()), 0);
        return;
    }
    // The options view lives until the playlist step has finished.
    auto options = std::make_shared<TQCAppProgressWindowiTunesController>();
    const QVariantMap description{
        {u"title"_s, TQKitMusicExportTitle()},
        {u"message"_s, u"Please specify %1 playlist to add converted files:"_s.arg(TQKitMusicAppName())},
        {u"defaultButton"_s, u"Continue"_s},
        {u"defaultButtonHint"_s, u"Start exporting converted files to the selected playlist"_s},
        {u"alternateButton"_s, u"Cancel"_s},
        {u"alternateButtonHint"_s, u"Cancel exporting and close the window"_s},
        {u"accessoryView"_s, QVariant::fromValue<QObject*>(options->view())},
    };
    // This pointer reads null once the window is deleted, and the close is posted only while it
    // does not.
    QPointer<QWidget> window = window_;
    TQKitRunAlert(window_, description, [options, files, window, closeWindow](int button, bool) mutable {
        // Edits in the options view are committed on either button, before the playlist name is
        // read.
        options->commitEditing();
        if (button != kTQKitAlertDefaultButton)
            return;
        const TQKitMusicAddResult result = TQKitMusicAddToPlaylist(options->playlistName().toStdString(), files);
        // Only a non-empty returned name is saved.
        if (!result.playlistName.empty())
            TQCAppProgressWindowiTunesController::savePlaylistName(QString::fromStdString(result.playlistName));
        // The result is shown on errors, on failure, or when the close option was not chosen. Only
        // a clean, complete add with that option closes the window, and that close is posted to
        // the main thread.
        if (result.hasErrors() || !result.succeeded() || !options->closeWindowWhenCompleted()) {
            TQKitMusicShowResult(window, result);
        } else if (window && closeWindow) {
            TQKitPerformOnMainThread(window, closeWindow);
        }
    });
}
