/*
 * Each factory fills one member only, which is how isFile() and text() tell a file from an
 * address; fromUrl and fromText choose between them.
 */
#include "platform/tqkit-ui/TQKitSource.h"

#include <QUrl>

using namespace Qt::StringLiterals;

TQKitSource TQKitSource::file(TQKitFilePath path)
{
    TQKitSource source;
    source.path_ = std::move(path);
    return source;
}

TQKitSource TQKitSource::webAddress(QString address)
{
    TQKitSource source;
    source.address_ = std::move(address);
    return source;
}

TQKitSource TQKitSource::fromUrl(const QUrl& url)
{
    return url.isLocalFile() ? file(TQKitFilePath::fromUrl(url)) : webAddress(url.toString());
}

TQKitSource TQKitSource::fromText(const QString& text)
{
    if (text.startsWith(u"file:"_s, Qt::CaseInsensitive) || text.startsWith(u'/') || !text.contains(u"://"_s))
        return file(TQKitFilePath::fromText(text));
    return webAddress(text);
}

QStringList TQKitSourceTexts(const TQKitSources& sources)
{
    QStringList texts;
    texts.reserve(sources.size());
    for (const TQKitSource& source : sources)
        texts.append(source.text());
    return texts;
}
