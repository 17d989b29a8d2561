#include "platform/tqkit-ui/TQKitLocalPath.h"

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

} // namespace

QString TQKitPathText(const QByteArray& absolutePath)
{
    if (isUtf8(absolutePath))
        return QString::fromUtf8(absolutePath);
    return u"file://"_s + QString::fromLatin1(absolutePath.toPercentEncoding("/"));
}

QByteArray TQKitPathBytes(const QString& source)
{
    if (!source.startsWith(u"file:"_s, Qt::CaseInsensitive))
        return QFile::encodeName(source);
    const QUrl url(source);
    if (!url.isLocalFile())
        return source.toUtf8();
    // The encoded form keeps every byte; the decoded one would put U+FFFD in place of non-UTF-8.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QString TQKitArgumentText(const QByteArray& argument, const QByteArray& workingFolder)
{
    if (isUtf8(argument))
        return QString::fromUtf8(argument);
    return TQKitPathText(argument.startsWith('/') ? argument : workingFolder + '/' + argument);
}
