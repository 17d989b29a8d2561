#include "platform/tqkit-ui/TQKitLocalPath.h"

#include "platform/tqkit/TQKitPaths.h"

#include <QFile>
#include <QStringDecoder>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

QByteArray fileUrlOf(const QByteArray& absolutePath) { return "file://" + absolutePath.toPercentEncoding("/"); }

// The encoded form keeps every byte; the decoded one would put U+FFFD in place of non-UTF-8.
QByteArray localFileBytes(const QUrl& url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace

QString TQKitPathText(const QByteArray& absolutePath)
{
    if (isUtf8(absolutePath))
        return QString::fromUtf8(absolutePath);
    return QString::fromLatin1(fileUrlOf(absolutePath));
}

QByteArray TQKitPathBytes(const QString& source)
{
    if (!source.startsWith(u"file:"_s, Qt::CaseInsensitive))
        return QFile::encodeName(source);
    const QUrl url(source);
    return url.isLocalFile() ? localFileBytes(url) : source.toUtf8();
}

QString TQKitUrlText(const QUrl& url)
{
    return url.isLocalFile() ? TQKitPathText(localFileBytes(url)) : url.toString();
}

QUrl TQKitFileUrl(const QString& source)
{
    const QByteArray bytes = TQKitPathBytes(source);
    return isUtf8(bytes) ? QUrl::fromLocalFile(QString::fromUtf8(bytes)) : QUrl::fromEncoded(fileUrlOf(bytes));
}

int TQKitSourcePathType(const QString& source) { return TQKitPathType(TQKitPathBytes(source).constData()); }

QString TQKitArgumentText(const QByteArray& argument, const QByteArray& workingFolder)
{
    if (isUtf8(argument))
        return QString::fromUtf8(argument);
    return TQKitPathText(argument.startsWith('/') ? argument : workingFolder + '/' + argument);
}
