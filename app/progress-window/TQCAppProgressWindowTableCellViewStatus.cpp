/*
 * Status column cell. While a record's progress lies strictly between 0 and 1, it shows the
 * engine's stage text and a spinning pie. Once the record completes, it shows the completion name,
 * linked when the flags allow the result to be shown. A single click on the link reveals the
 * converted files in the file manager. A double click opens them through openResultsOf, which is
 * static so it needs only a record and a window. Record callbacks of type 0 refresh progress; type
 * 1 refreshes status and colours.
 */
#include "app/progress-window/TQCAppProgressWindowTableCellViewStatus.h"

#include "app/controls/TQControlProgressIndicatorSpin.h"
#include "app/controls/TQNSTextFieldLink.h"
#include "lifecycle/TQAnalytics.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitApplicationFacts.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"
#include "platform/tqkit/TQKitPaths.h"

#include <QHBoxLayout>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;

TQCAppProgressWindowTableCellViewStatus::TQCAppProgressWindowTableCellViewStatus(QWidget* parent)
    : TQCAppProgressWindowTableCellView(parent), progressIndicator_(new TQControlProgressIndicatorSpin(this))
{
    // The spinner colour is taken from the palette once, at construction.
    progressIndicator_->setFixedSize(14, 14);
    progressIndicator_->setColor(palette().color(QPalette::WindowText));
    progressIndicator_->hide();
    cellLayout()->addWidget(progressIndicator_, 0, Qt::AlignVCenter);
    textField()->setDoubleClickEnabled(true);
    connect(textField(), &TQNSTextFieldLink::doubleClicked, this, [this] { openResult(); });
}

QString TQCAppProgressWindowTableCellViewStatus::statusText(int status)
{
    // Stage codes from the record; any code without a case, 9 included, gives empty text.
    switch (status) {
    case 1: return u"Opening..."_s;
    case 2: return u"Adjusting volume..."_s;
    case 3: return u"Trimming..."_s;
    case 4: return u"Converting..."_s;
    case 5: return u"Copying..."_s;
    case 6: return u"Setting tags..."_s;
    case 7: return u"Loading tags..."_s;
    case 8: return u"Moving destination file..."_s;
    case 10: return u"Organizing..."_s;
    default: return {};
    }
}

void TQCAppProgressWindowTableCellViewStatus::setObjectValue(TQCAppProgressWindowTableDataRecord* record)
{
    TQCAppProgressWindowTableCellView::setObjectValue(record);
    if (!record)
        return;
    // The link starts off; updateStatus turns it on only for completed records whose flags allow
    // it.
    setHyperlinkEnabled(false);
    updateProgress();
    updateStatus();
}

void TQCAppProgressWindowTableCellViewStatus::updateCellWithCallbackType(int type)
{
    // The base call recolours on type 1, before the status text is refreshed.
    TQCAppProgressWindowTableCellView::updateCellWithCallbackType(type);
    if (type == 0)
        updateProgress();
    else if (type == 1)
        updateStatus();
}

void TQCAppProgressWindowTableCellViewStatus::updateProgress()
{
    const double progress = objectValue() ? objectValue()->progress() : 0.0;
    // Exactly 0 or 1 hides the pie. Example: 0.25 with a maximum of 100 sets the value to 25.
    if (progress > 0.0 && progress < 1.0) { // NaN fails both tests
        showProgressIndicatorSafe(true);
        // The engine reports a fraction; the pie is drawn against its own maximum.
        progressIndicator_->setCurrentValue(progress * progressIndicator_->maxValue());
    } else {
        showProgressIndicatorSafe(false);
    }
}

void TQCAppProgressWindowTableCellViewStatus::showProgressIndicatorSafe(bool show)
{
    // Visibility is set only when it changes.
    if (progressIndicator_->isVisibleTo(this) != show)
        progressIndicator_->setVisible(show);
}

void TQCAppProgressWindowTableCellViewStatus::updateStatus()
{
    setHyperlinkEnabled(false);
    const TQCAppProgressWindowTableDataRecord* record = objectValue();
    const int status = record ? record->status() : 0;
    if (status == TQCAppProgressWindowTableDataRecord::kStatusCompleted) {
        // A completed record shows its completion name in place of a stage text and always hides
        // the pie.
        textField()->setText(record->completionStatusName());
        setHyperlinkEnabled((record->completionStatusFlags() & TQCAppProgressWindowTableDataRecord::kCompletionCanShowResult) != 0);
        showProgressIndicatorSafe(false);
    } else {
        // The pie is left as updateProgress set it.
        textField()->setText(statusText(status));
    }
    // The text follows the link state just decided, and the tooltip is shown only when the link is
    // on.
    const QString help = hyperlinkEnabled() ? u"Click here to show converted file in the file manager"_s
                                            : u"Shows current status of conversion"_s;
    textField()->setAccessibleDescription(help);
    textField()->setToolTip(hyperlinkEnabled() ? help : QString());
}

QList<QUrl> TQCAppProgressWindowTableCellViewStatus::resultURLs(const TQCAppProgressWindowTableDataRecord* record)
{
    QList<QUrl> urls;
    if (!record)
        return urls;
    // A record with no result paths counts as an empty list; paths that no longer exist are
    // dropped.
    for (const QString& path : record->resFilePaths().value_or(QStringList())) {
        if (TQKitSourcePathType(path) != kTQKitPathMissing)
            urls.append(TQKitFileUrl(path));
    }
    return urls;
}

QList<QUrl> TQCAppProgressWindowTableCellViewStatus::URLs() const { return resultURLs(objectValue()); }

void TQCAppProgressWindowTableCellViewStatus::openResult() { openResultsOf(objectValue(), window()); }

void TQCAppProgressWindowTableCellViewStatus::openResultsOf(const TQCAppProgressWindowTableDataRecord* record,
                                                            QWidget* window)
{
    QStringList paths;
    for (const QUrl& url : resultURLs(record))
        paths.append(TQKitUrlText(url));
    if (paths.isEmpty()) {
        TQKitShowMessageBox(window, u"File does not exist"_s, u"Could not find destination file."_s, 0);
        return;
    }
    // Holds the paths no other application opened; only the first of them is reported.
    const QStringList unopened = TQKitOpenFilesElsewhere(paths);
    if (unopened.isEmpty())
        return;
    const QString name = TQKitFileUrl(unopened.first()).fileName();
    // The MIME type's description names the file kind in the message.
    const QString kind = QMimeDatabase().mimeTypeForFile(TQKitFileUrl(unopened.first()).toLocalFile()).comment();
    TQKitShowMessageBox(window, u"No Application to Open the File"_s,
                        u"No application besides %1 opens \"%2\" (%3). Install a player for such files, or "
                        "choose one with Open With in the file manager."_s
                            .arg(TQKitApplicationName(), name, kind),
                        0);
}

void TQCAppProgressWindowTableCellViewStatus::hyperlinkPressed()
{
    // Posted before the check, so a missing result is counted too.
    TQAnalyticsPostEvent("ae_cnv_open_conv_finder_item_dst");
    const QList<QUrl> urls = URLs();
    if (urls.isEmpty()) {
        TQKitShowMessageBox(window(), u"File does not exist"_s, u"Could not find destination file."_s, 0);
        return;
    }
    revealInFileManager(urls);
}
