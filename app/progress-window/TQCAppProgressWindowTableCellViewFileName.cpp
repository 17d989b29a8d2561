/*
 * File-name column cell. It shows the source file's name with the full path as its tooltip, and
 * its link either opens a remote web address or reveals the source in the file manager. URLs()
 * looks for the file in turn at the recorded path, at the path the list item now holds, and at the
 * item's first related path, and returns nothing if all three fail.
 */
#include "app/progress-window/TQCAppProgressWindowTableCellViewFileName.h"

#include "app/controls/TQNSTextFieldLink.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConversionListItem.h"
#include "engine/TQKitConverter.h"
#include "lifecycle/TQAnalytics.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit/TQKitPaths.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

void TQCAppProgressWindowTableCellViewFileName::setObjectValue(TQCAppProgressWindowTableDataRecord* record)
{
    TQCAppProgressWindowTableCellView::setObjectValue(record);
    if (!record)
        return;
    textField()->setText(record->fileName());
    textField()->setToolTip(record->filePath());
    // The link is offered only when there is a name to click.
    setHyperlinkEnabled(!record->fileName().isEmpty());
}

QList<QUrl> TQCAppProgressWindowTableCellViewFileName::URLs() const
{
    const TQCAppProgressWindowTableDataRecord* record = objectValue();
    if (!record || record->filePath().isEmpty())
        return {};
    // A remote record's path is used as a URL as it stands, without any existence check.
    if (record->isRemote())
        return {QUrl(record->filePath())};
    if (TQKitSourcePathType(record->filePath()) != kTQKitPathMissing)
        return {TQKitFileUrl(record->filePath())};
    if (!record->listItemHandle())
        return {};
    // The recorded path is missing, so the path the list item holds now is tried next.
    std::string current;
    TQKitConversionListItemPath(record->listItemHandle(), current);
    const TQKitFilePath currentPath = TQKitFilePath::fromBytes(current);
    if (!currentPath.isEmpty() && currentPath.kind() != kTQKitPathMissing)
        return {currentPath.url()};
    const std::set<std::string> related =
        TQKitConversionListItemRelatedPaths(record->listHandle(), record->listItemHandle());
    // std::set is ordered, so this is the lowest path in byte order.
    if (!related.empty())
        return {TQKitFilePath::fromBytes(*related.begin()).url()};
    return {};
}

void TQCAppProgressWindowTableCellViewFileName::hyperlinkPressed()
{
    // The event is posted before any check, even when nothing ends up opened.
    TQAnalyticsPostEvent("ae_cnv_open_conv_finder_item_src");
    const TQCAppProgressWindowTableDataRecord* record = objectValue();
    if (!record || record->filePath().isEmpty())
        return;
    if (record->isRemote()) {
        // Only web addresses are opened from text that came from outside.
        const QUrl url(record->filePath());
        if (url.scheme() == u"http"_s || url.scheme() == u"https"_s)
            QDesktopServices::openUrl(url);
        return;
    }
    const QList<QUrl> urls = URLs();
    if (urls.isEmpty()) {
        TQKitShowMessageBox(window(), u"File does not exist"_s, u"Could not find source file."_s, 0);
        return;
    }
    revealInFileManager(urls);
}
