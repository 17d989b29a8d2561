#include "app/help/TQCAppUserGuide.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString kDeveloperMark = u"<!-- for developers -->"_s;

bool isSectionHeading(const QString& line) { return line.startsWith(u"## "_s) || line.startsWith(u"# "_s); }

} // namespace

QString TQCAppUserGuideMarkdown(const QString& readme)
{
    QStringList kept;
    QStringList section;
    const auto endSection = [&] {
        if (!section.contains(kDeveloperMark))
            kept.append(section);
        section.clear();
    };
    for (const QString& line : readme.split(u'\n')) {
        if (isSectionHeading(line))
            endSection();
        section.append(line);
    }
    endSection();
    return kept.join(u'\n').trimmed() + u'\n';
}

QString TQCAppUserGuideText()
{
    Q_INIT_RESOURCE(guide); // kept by the linker although it lives in a static library
    QFile readme(u":/guide/README.md"_s);
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    return TQCAppUserGuideMarkdown(QString::fromUtf8(readme.readAll()));
}
