#include "app/help/TQCAppUserGuide.h"

#include <QFile>

using namespace Qt::StringLiterals;

QString TQCAppUserGuideText()
{
    Q_INIT_RESOURCE(guide); // kept by the linker although it lives in a static library
    QFile guide(u":/guide/user-guide.md"_s);
    if (!guide.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(guide.readAll());
}
