#pragma once

// Sources as a test names them: texts, each a path, a file URL or a web address, read as typed
// text is.

#include "platform/tqkit-ui/TQKitSource.h"

#include <QStringList>

namespace sonvale::test {

inline TQKitSources sourcesOf(const QStringList& texts)
{
    TQKitSources sources;
    for (const QString& text : texts)
        sources.append(TQKitSource::fromText(text));
    return sources;
}

} // namespace sonvale::test
