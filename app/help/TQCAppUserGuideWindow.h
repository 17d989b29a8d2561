#pragma once

#include <QWidget>

class QTextBrowser;

// "Sonvale Help": the user guide in a window of its own, for a desktop without a browser or a
// network. One window for the process, shown again and raised when asked twice. Main thread only.
class TQCAppUserGuideWindow final : public QWidget {
public:
    // Shows the one guide window, creating it on first use; it lives until the application ends.
    // With a `section` (the text of one of the guide's headings) the guide shows that part at its
    // top; else it stays where it was.
    static TQCAppUserGuideWindow* showGuide(const QString& section = {});
    // Scrolls the heading `section` to the top of the view; false when the guide has no such heading.
    bool showSection(const QString& section);
    // The window while it exists, else null.
    static TQCAppUserGuideWindow* current();

    QTextBrowser* textView() const { return textView_; }

    // Use showGuide(): one window for the process.
    TQCAppUserGuideWindow();

private:
    QTextBrowser* textView_ = nullptr;
};
