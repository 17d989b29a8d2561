#pragma once

#include <QString>

// The user guide: the README shipped inside the program, without the sections written for
// developers (those whose heading is followed by the line "<!-- for developers -->").

// The guide's Markdown, taken from the text of a README.
QString TQCAppUserGuideMarkdown(const QString& readme);
// The guide of this build.
QString TQCAppUserGuideText();
