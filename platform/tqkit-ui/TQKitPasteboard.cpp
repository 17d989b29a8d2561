/*
 * Collects sources from a pasteboard: first the URLs it carries that are local files or web URLs,
 * and only when none of them qualifies, the sources found by scanning its text; the list is then
 * cut to `maxCount`. The text scan runs one pattern over the whole text and turns each match into
 * a source: file URLs go through URL parsing, "~/" paths are resolved against the home folder, and
 * the rest are taken as text.
 */
#include "platform/tqkit-ui/TQKitPasteboard.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s || scheme == u"ftp"_s;
}

// A `maxCount` of 0 or below leaves the list whole; for example, five items with `maxCount` 3 keep
// the first three.
TQKitSources capped(TQKitSources items, int maxCount)
{
    if (maxCount > 0 && items.size() > maxCount)
        items.resize(maxCount);
    return items;
}

} // namespace

TQKitSources TQKitPasteboardFiles(const QMimeData* pasteboard, int maxCount)
{
    if (!pasteboard)
        pasteboard = QGuiApplication::clipboard()->mimeData();
    if (!pasteboard)
        return {};
    TQKitSources items;
    for (const QUrl& url : pasteboard->urls()) {
        if (url.isLocalFile() || isWebUrl(url))
            items.append(TQKitSource::fromUrl(url));
    }
    // The text is read only when no URL was kept, so data carrying both URLs and text yields just
    // its URLs.
    if (items.isEmpty() && pasteboard->hasText())
        items = TQKitParseURLList(pasteboard->text());
    return capped(items, maxCount);
}

TQKitSources TQKitParseURLList(const QString& text)
{
    static const QRegularExpression pattern(
        uR"((?:https?|ftp)://\S+|(?:^|(?<=\s))(?:file://|~/|/)[^\n\r]*)"_s,
        QRegularExpression::CaseInsensitiveOption);
    TQKitSources found;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        // Trimming drops the spaces that a path match takes up to the line's end.
        const QString item = matches.next().captured().trimmed();
        TQKitSource source;
        if (item.startsWith(u"file://"_s, Qt::CaseInsensitive))
            source = TQKitSource::fromUrl(QUrl(item));
        else if (item.startsWith(u"~/"_s))
            source = TQKitSource::fromText(QDir::homePath() + item.mid(1));
        else
            source = TQKitSource::fromText(item);
        if (!source.isEmpty())
            found.append(source);
    }
    return found;
}
