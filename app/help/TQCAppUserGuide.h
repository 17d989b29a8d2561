#pragma once

#include <QString>

// The user's guide shipped inside the program (docs/user-guide.md of the source tree), as Markdown.
QString TQCAppUserGuideText();
