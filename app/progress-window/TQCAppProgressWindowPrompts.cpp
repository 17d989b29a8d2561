/*
 * Asks a progress window's pre-conversion questions from the conversion worker's thread. Each
 * question builds an alert description with alert(), and runAlertNonMT hands it to the main thread
 * through TQCAppWaitForMainThreadAnswer, then blocks until a button comes back. Three kinds of
 * memory keep a question from repeating. Per-object "shown" flags ask once per prompts object.
 * Process-wide atomics are set by a ticked box. Time stamps in the confirmation section silence a
 * question for an hour or a day. "Settings..." reaches the preferences opener on the main thread:
 * openPreferencesPage also marks the batch as ended by that request, while showPreferencesPage
 * only opens the page.
 */
#include "app/progress-window/TQCAppProgressWindowPrompts.h"

#include "app/progress-window/TQCAppProgressWindowMainThreadAnswer.h"
#include "app/progress-window/TQCAppProgressWindowTexts.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConversionListItem.h"
#include "engine/TQKitConverter.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitReachability.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQTagSettingsRecord.h"
#include "platform/tqkit/TQTaskInfoRecord.h"

#include <QDateTime>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// Suppression periods in seconds, the unit of now() and of every stored stamp.
constexpr int64_t kOneHour = 3600;
constexpr int64_t kOneDay = 86400;
constexpr int kAlertFlags = 5;

// Per process: set by a suppressing answer, read by every window's worker.
std::atomic<bool> limitDurationSuppressed{false};
std::atomic<bool> networkWarningSuppressed{false};
std::atomic<bool> artworkQuestionSuppressed{false};

// Builds the map handed to TQKitRunAlert. An empty alternate or other text leaves that key out:
// the network warning passes an empty other text, so its map holds title, message, defaultButton,
// flags and alternateButton only.
QVariantMap alert(const QString& title, const QString& message, const QString& defaultButton,
                  const QString& alternateButton, const QString& otherButton, int flags = kAlertFlags)
{
    QVariantMap description{{u"title"_s, title}, {u"message"_s, message}, {u"defaultButton"_s, defaultButton},
                            {u"flags"_s, flags}};
    if (!alternateButton.isEmpty())
        description.insert(u"alternateButton"_s, alternateButton);
    if (!otherButton.isEmpty())
        description.insert(u"otherButton"_s, otherButton);
    return description;
}

} // namespace

// The clock starts as the wall clock in seconds since 1970. setClock replaces it, and every stamp
// stored or compared goes through now().
TQCAppProgressWindowPrompts::TQCAppProgressWindowPrompts(QWidget* window)
    : window_(window), clock_([] { return QDateTime::currentSecsSinceEpoch(); })
{
}

// Clears only the process-wide atomics; per-object shown flags and stamps stored in the settings
// stay as they are.
void TQCAppProgressWindowPrompts::forgetProcessWideAnswers()
{
    limitDurationSuppressed = false;
    networkWarningSuppressed = false;
    artworkQuestionSuppressed = false;
}

int64_t TQCAppProgressWindowPrompts::now() const { return clock_(); }

// A stamp of 0 means none was stored. Example with period 3600: a stamp of 1000 suppresses at now
// 4599 (difference 3599) and asks again at 4600. A clock behind the stamp gives a negative
// difference, which also counts as suppressed.
bool TQCAppProgressWindowPrompts::isSuppressed(const char* key, int64_t period) const
{
    const int64_t stamp = TQKitSettingReadInt64(kConfirmationSection, key, 0);
    return stamp != 0 && now() - stamp < period;
}

// Writing 0 removes the stamp, so an answer given without the tick makes the question come back at
// once.
void TQCAppProgressWindowPrompts::storeStamp(const char* key, bool suppressed)
{
    TQKitSettingWriteInt64(kConfirmationSection, key, suppressed ? now() : 0);
}

// The flag is set before the page is posted, so a worker that returns false right after this
// already sees preferencesPageRequested() as true.
void TQCAppProgressWindowPrompts::openPreferencesPage(const QString& page, const QString& subPage)
{
    preferencesPageRequested_ = true;
    showPreferencesPage(page, subPage);
}

void TQCAppProgressWindowPrompts::showPreferencesPage(const QString& page, const QString& subPage)
{
    // Without an opener nothing is posted; openPreferencesPage has still set its flag by then.
    if (!openPreferencesPage_)
        return;
    // Posted rather than called, because callers run on the worker thread. The opener is captured
    // by copy, so a later setPreferencesPageOpener does not change a call already queued.
    TQKitPerformOnMainThread(QCoreApplication::instance(),
                             [opener = openPreferencesPage_, page, subPage] { opener(page, subPage); });
}

int TQCAppProgressWindowPrompts::runAlertNonMT(const QVariantMap& description,
                                               std::function<void(int, bool)> completion, int escape)
{
    // Copied into a QPointer so the main-thread lambda can test whether the window still exists
    // when it finally runs.
    QPointer<QWidget> window = window_;
    return TQCAppWaitForMainThreadAnswer<int>(
        [window, description, completion](std::function<void(int)> answer) {
            if (!window)
                return; // dropping `answer` gives the escape button
            // completion runs before answer, so any flag or stamp it sets is in place when the
            // waiting worker wakes and reads the button.
            TQKitRunAlert(window, description, [completion, answer](int button, bool suppressed) {
                if (completion)
                    completion(button, suppressed);
                answer(button);
            });
        },
        escape);
}

bool TQCAppProgressWindowPrompts::windowHasAttachedSheetSafe()
{
    QPointer<QWidget> window = window_;
    // The sheet state is read on the main thread; false is the fallback if no answer comes.
    return TQCAppWaitForMainThreadAnswer<bool>(
        [window](std::function<void(bool)> answer) { answer(window && TQKitWindowHasSheet(window)); }, false);
}

bool TQCAppProgressWindowPrompts::showLimitDurationWarningIfEnabledNonMT(TQKitConversionList* list)
{
    // Asked at most once per prompts object. The shown flag is set before the task info is read,
    // so a list without a limit also counts as asked.
    if (limitDurationMessageShown_ || limitDurationSuppressed)
        return true;
    if (isSuppressed(kLimitDurationKey, kOneHour))
        return true;
    limitDurationMessageShown_ = true;
    TQTaskInfoRecord record;
    TQKitConversionListGetTaskInfo(list, &record);
    // Limits under one second in either direction count as off. Example: 999 ms returns true with
    // no alert, and 90000 ms shows "90 seconds".
    if (record.limitDurationMs > -1000 && record.limitDurationMs < 1000)
        return true;
    const QString message = u"Limit Duration was enabled in Settings / Effects.\nThe duration of converted files will "
                            u"be limited to %1 seconds.\n\nWould you like to continue?"_s.arg(record.limitDurationMs / 1000);
    const int button = runAlertNonMT(
        alert(u"Limit Duration"_s, message, u"Continue"_s, u"Settings..."_s, u"Stop"_s),
        [this](int answer, bool suppressed) {
            // Only Continue records the tick. Continue without it clears the stamp through
            // storeStamp(…, false), while Stop and Settings... leave both flag and stamp as they
            // were.
            if (answer != kTQKitAlertDefaultButton)
                return;
            limitDurationSuppressed = suppressed;
            storeStamp(kLimitDurationKey, suppressed);
        },
        kTQKitAlertOtherButton);
    // Settings... opens the Effects page, and because it is not the default button the method
    // returns false and the batch ends.
    if (button == kTQKitAlertAlternateButton)
        openPreferencesPage(u"Effects"_s);
    return button == kTQKitAlertDefaultButton;
}

bool TQCAppProgressWindowPrompts::showMoveToTrashSourceFilesWarningIfEnabledNonMT(TQKitConversionList* list)
{
    // Unlike the duration question, this one has no process-wide flag: only the hour-long stamp
    // silences it.
    if (moveToTrashSourceFilesMessageShown_)
        return true;
    if (isSuppressed(kMoveToTrashKey, kOneHour))
        return true;
    moveToTrashSourceFilesMessageShown_ = true;
    TQTaskInfoRecord record;
    TQKitConversionListGetTaskInfo(list, &record);
    if (!record.moveToTrashSourceFiles)
        return true;
    const int button = runAlertNonMT(
        alert(u"Source Files will be moved to Trash"_s,
              u"\"Move source files to Trash\" is on (Settings, General, Completion). After successful conversion, "
              u"the files provided will be moved to the Trash.\n\nDo you want to proceed?"_s,
              u"Continue"_s, u"Settings..."_s, u"Stop"_s),
        [this](int answer, bool suppressed) {
            // Continue stores the stamp when ticked and clears it when not; other buttons change
            // nothing.
            if (answer == kTQKitAlertDefaultButton)
                storeStamp(kMoveToTrashKey, suppressed);
        },
        kTQKitAlertOtherButton);
    if (button == kTQKitAlertAlternateButton)
        openPreferencesPage(u"General"_s, u"Completion"_s);
    return button == kTQKitAlertDefaultButton;
}

bool TQCAppProgressWindowPrompts::showNetworkUnreachableWarningNonMTWithTitle(const QString& title,
                                                                             const QString& message)
{
    // Nothing is stored in the settings here. A tick holds only through the process flag, until
    // the process ends or forgetProcessWideAnswers runs.
    if (networkUnreachableMessageShown_ || networkWarningSuppressed)
        return true;
    networkUnreachableMessageShown_ = true;
    // Two buttons: Continue as default and Stop as alternate, which is also the escape value.
    const int button = runAlertNonMT(alert(title, message, u"Continue"_s, u"Stop"_s, QString()),
                                     [](int answer, bool suppressed) {
                                         if (answer == kTQKitAlertDefaultButton)
                                             networkWarningSuppressed = suppressed;
                                     },
                                     kTQKitAlertAlternateButton);
    return button == kTQKitAlertDefaultButton;
}

bool TQCAppProgressWindowPrompts::showNetworkUnreachableWarningNonMTAboutTags()
{
    return showNetworkUnreachableWarningNonMTWithTitle(
        u"Load Missing Tags From Network"_s,
        u"Tags cannot be loaded from the network because your system is currently offline. \n\nPress Continue to "
        u"convert files without loading tags from network."_s);
}

bool TQCAppProgressWindowPrompts::showNetworkUnreachableWarningNonMTAboutNetworkDownloader()
{
    return showNetworkUnreachableWarningNonMTWithTitle(
        u"Network Downloader"_s,
        u"Downloading may fail because your system is currently offline. \n\nPress Continue to try conversion in "
        u"offline mode."_s);
}

bool TQCAppProgressWindowPrompts::showLoadTagsFromNetworkMessageAndUpdateTask(TQTaskInfoRecord& record,
                                                                             TQKitConversionList* list,
                                                                             bool artworkDownloadUseful)
{
    // The process flag is checked first, before any settings or reachability lookup.
    if (artworkQuestionSuppressed)
        return true;
    // Each of these returns true so the batch goes on unasked: a stamp younger than a day, tags
    // being stripped, tags already loaded from the network, no network, or the caller saying
    // artwork would not help.
    if (isSuppressed(kLoadArtworksKey, kOneDay) || record.stripTags || record.loadTagsFromNetwork ||
        !TQKitIsNetworkReachable() || !artworkDownloadUseful)
        return true;
    const int button = runAlertNonMT(
        alert(u"Load Album Artworks"_s,
              u"Would you like to download missing artworks and metadata for converted music?"_s, u"Yes"_s,
              u"Settings..."_s, u"No"_s),
        [this](int answer, bool suppressed) {
            // A tick with Yes or No silences the question for the process and stamps it for a day;
            // a tick with Settings... is not kept.
            if (suppressed && (answer == kTQKitAlertDefaultButton || answer == kTQKitAlertOtherButton)) {
                artworkQuestionSuppressed = true;
                storeStamp(kLoadArtworksKey, true);
            }
        },
        kTQKitAlertAlternateButton);
    if (button == kTQKitAlertDefaultButton) {
        record.loadTagsFromNetwork = true;
        TQKitConversionListSetTaskInfo(list, &record);
        // With the tick set, Yes is also written into the saved Tags settings, so later batches
        // have tags-from-network on without this question.
        if (artworkQuestionSuppressed) {
            TQTagSettingsRecord tags;
            TQKitTagSettingsLoad(&tags);
            tags.loadTagsFromNetwork = true;
            TQKitTagSettingsSave(&tags, 1);
        }
        return true;
    }
    // "Settings..." opens the Tags page beside the window, and the batch goes on as after "No": it
    // is not lost, and the settings chosen there serve the next batch.
    if (button == kTQKitAlertAlternateButton)
        showPreferencesPage(u"Tags"_s, {});
    return true;
}

// Blocks the worker until the box is closed; the answer's value is not used. With the window gone,
// the wait returns at once.
void TQCAppProgressWindowPrompts::showNoFilesFoundMessage()
{
    QPointer<QWidget> window = window_;
    TQCAppWaitForMainThreadAnswer<bool>(
        [window](std::function<void(bool)> answer) {
            if (!window)
                return;
            TQKitShowMessageBox(window, u"No files found"_s, TQProductNoFilesMessage(), 4, [answer] { answer(true); });
        },
        false);
}

bool TQCAppProgressWindowPrompts::showNoFilesFoundAcceptAllFiles()
{
    QPointer<QWidget> window = window_;
    const QString message = u"%1\n\nWould you like to accept all files for further conversion?"_s.arg(TQProductNoFilesMessage());
    const int result = TQCAppWaitForMainThreadAnswer<int>(
        [window, message](std::function<void(int)> answer) {
            if (!window)
                return;
            // Only the button is passed on; the suppression argument is dropped. A window that is
            // gone gives kTQKitQuestionDeclined, so the method returns false.
            TQKitAskQuestion(window, u"No files found"_s, message, 4, [answer](int button, bool) { answer(button); });
        },
        kTQKitQuestionDeclined);
    return result == kTQKitQuestionConfirmed;
}

// No completion is given; the caller reads the returned button itself. Stop is the escape value,
// and without canShowFolders the alternate key is left out of the map.
int TQCAppProgressWindowPrompts::showDestinationNotWritable(bool canShowFolders)
{
    return runAlertNonMT(alert(u"Current folder or subfolders are not writable"_s,
                               u"Cannot write destination files to current folder.\n\nWould you like to convert to "
                               u"default folder?"_s,
                               u"Yes"_s, canShowFolders ? u"Show in File Manager..."_s : QString(), u"Stop"_s, 4),
                         {}, kTQKitAlertOtherButton);
}
