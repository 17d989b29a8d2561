/*
 * Converts paths between the raw bytes the file system names them by and the QString and QUrl
 * forms Qt passes around. TQKitFilePath stores only bytes. Its text(), url() and kind() derive the
 * other forms on demand through the free functions below, and those functions in turn go through
 * TQKitFilePath or the shared byte helpers.
 */
#include "platform/tqkit-ui/TQKitLocalPath.h"

#include "platform/system/PercentEncoding.h"
#include "platform/system/Utf16.h"
#include "platform/tqkit/TQKitPaths.h"

#include <QFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The encoded form keeps every byte; the decoded one would put U+FFFD in place of non-UTF-8.
QByteArray localFileBytes(const QUrl& url)
{
    // FullyEncoded leaves non-ASCII bytes as %XX escapes, so toLatin1 loses nothing;
    // fromPercentEncoding then turns each escape back into its single byte.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace

TQKitFilePath TQKitFilePath::fromBytes(QByteArray bytes)
{
    TQKitFilePath path;
    path.bytes_ = std::move(bytes);
    return path;
}

TQKitFilePath TQKitFilePath::fromText(const QString& source)
{
    return fromBytes(TQKitPathBytes(source));
}

TQKitFilePath TQKitFilePath::fromUrl(const QUrl& url)
{
    return fromBytes(localFileBytes(url));
}

QString TQKitFilePath::text() const
{
    return TQKitPathText(bytes_);
}

QUrl TQKitFilePath::url() const
{
    const QString source = text();
    // A text that begins with file: is already an encoded URL, the form TQKitPathText gives a name
    // that is not UTF-8, so it is parsed as it is rather than wrapped again as a local path.
    return source.startsWith(u"file:"_s) ? QUrl::fromEncoded(source.toLatin1()) : QUrl::fromLocalFile(source);
}

int TQKitFilePath::kind() const
{
    return TQKitPathType(bytes_.constData());
}

QString TQKitPathText(const QByteArray& absolutePath)
{
    return QString::fromStdString(sonvale::pathText(absolutePath.toStdString()));
}

QByteArray TQKitPathBytes(const QString& source)
{
    // The scheme test ignores case. Anything else is a plain path and becomes bytes through the
    // local file-name encoding.
    if (!source.startsWith(u"file:"_s, Qt::CaseInsensitive))
        return QFile::encodeName(source);
    const QUrl url(source);
    // A URL that is not a local file, such as an http address, keeps its text as UTF-8 bytes.
    return url.isLocalFile() ? localFileBytes(url) : source.toUtf8();
}

QString TQKitUrlText(const QUrl& url)
{
    return url.isLocalFile() ? TQKitPathText(localFileBytes(url)) : url.toString();
}

QUrl TQKitFileUrl(const QString& source)
{
    return TQKitFilePath::fromText(source).url();
}

int TQKitSourcePathType(const QString& source)
{
    return TQKitFilePath::fromText(source).kind();
}

QString TQKitArgumentText(const QByteArray& argument, const QByteArray& workingFolder)
{
    // An argument that is valid UTF-8 comes back unchanged, even when it is relative.
    if (sonvale::isValidUtf8(argument.toStdString()))
        return QString::fromUtf8(argument);
    // Only an argument that is not UTF-8 is made absolute: a name x in working folder /w becomes
    // /w/x before conversion.
    return TQKitPathText(argument.startsWith('/') ? argument : workingFolder + '/' + argument);
}
