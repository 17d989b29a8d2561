#pragma once

#include <QWidget>

class QTextBrowser;

// "Sonvale Help": the user guide in a window of its own, for a desktop without a browser or a
// network. One window for the process, shown again and raised when asked twice. Main thread only.
class TQCAppUserGuideWindow final : public QWidget {
public:
    // Shows the one guide window, creating it on first use; it lives until the application ends.
    static TQCAppUserGuideWindow* showGuide();
    // The window while it exists, else null.
    static TQCAppUserGuideWindow* current();

    QTextBrowser* textView() const { return textView_; }

    // Use showGuide(): one window for the process.
    TQCAppUserGuideWindow();

private:

    QTextBrowser* textView_ = nullptr;
};
