#pragma once

#include <QDialog>

class QLabel;
class QTextBrowser;

// "About Sonvale": name, version, licence and the libraries Sonvale is built on, each with its
// licence. One window for the process, raised when asked again. Main thread only.
class TQCAppAboutWindow final : public QDialog {
public:
    // Shows the one About window, creating it on first use; it is deleted when closed.
    static TQCAppAboutWindow* showAbout();
    static TQCAppAboutWindow* current();

    QLabel* versionLabel() const { return versionLabel_; }
    QTextBrowser* creditsView() const { return creditsView_; }

    // Use showAbout(): one window for the process.
    TQCAppAboutWindow();

private:

    QLabel* versionLabel_ = nullptr;
    QTextBrowser* creditsView_ = nullptr;
};
