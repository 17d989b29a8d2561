#include "app/help/TQCAppUserGuideWindow.h"

#include "app/help/TQCAppSingleWindow.h"
#include "app/help/TQCAppUserGuide.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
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
    connect(textView_, &QTextBrowser::anchorClicked, this, [](const QUrl& link) { TQKitOpenURL(link.toString()); });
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

TQCAppUserGuideWindow* TQCAppUserGuideWindow::showGuide() { return TQCAppShowSingleWindow<TQCAppUserGuideWindow>(); }

TQCAppUserGuideWindow* TQCAppUserGuideWindow::current() { return TQCAppSingleWindow<TQCAppUserGuideWindow>(); }
