/*
 * Shows the built-in Markdown guide in a text browser, in a window that closes from its Close
 * button, the Close shortcut or Escape. The window is deleted on close, so current() returns null
 * afterwards. Links are not followed inside the view; each one goes to the workspace opener.
 * showGuide creates or raises the single window, then showSection looks for a heading whose
 * trimmed text is exactly the section asked for and scrolls to it.
 */
#include "app/help/TQCAppUserGuideWindow.h"

#include "app/help/TQCAppSingleWindow.h"
#include "app/help/TQCAppUserGuide.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TQCAppUserGuideWindow::TQCAppUserGuideWindow()
{
    setObjectName(u"userGuideWindow"_s);
    setWindowTitle(u"Sonvale Help"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    textView_ = new QTextBrowser(this);
    textView_->setObjectName(u"userGuideText"_s);
    // Web links go to the browser through the one checked opener; the guide has no other links.
    textView_->setOpenLinks(false);
    // The URL is passed as text; the opener decides what it accepts.
    connect(textView_, &QTextBrowser::anchorClicked, this, [](const QUrl& link) { TQKitOpenURL(link.toString()); });
    // An empty text, when the resource cannot be read, leaves the view blank rather than failing.
    textView_->setMarkdown(TQCAppUserGuideText());
    layout->addWidget(textView_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    layout->addWidget(buttons);
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    const int line = fontMetrics().height();
    resize(46 * line, 34 * line);
}

TQCAppUserGuideWindow* TQCAppUserGuideWindow::showGuide(const QString& section)
{
    TQCAppUserGuideWindow* window = TQCAppShowSingleWindow<TQCAppUserGuideWindow>();
    // An empty section leaves the scroll position as it was.
    if (!section.isEmpty())
        window->showSection(section);
    return window;
}

bool TQCAppUserGuideWindow::showSection(const QString& section)
{
    QTextDocument* guide = textView_->document();
    for (QTextBlock block = guide->begin(); block.isValid(); block = block.next()) {
        // Only heading blocks count, compared whole and case-sensitively after trimming; the first
        // match wins.
        if (block.blockFormat().headingLevel() == 0 || block.text().trimmed() != section)
            continue;
        // From the end back up to the heading: the view scrolls just far enough, which puts the
        // heading at its top.
        textView_->moveCursor(QTextCursor::End);
        // The cursor lands at the heading's start, so the browser scrolls upward until the heading
        // is the first line shown.
        textView_->setTextCursor(QTextCursor(block));
        return true;
    }
    // An unknown section leaves the cursor and scroll position unchanged.
    return false;
}

TQCAppUserGuideWindow* TQCAppUserGuideWindow::current() { return TQCAppSingleWindow<TQCAppUserGuideWindow>(); }
