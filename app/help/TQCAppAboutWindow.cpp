/*
 * Builds the About dialog. A top row holds the window icon beside a heading of enlarged bold name,
 * selectable version and summary. Below come the licence text, a "Built with" title and an HTML
 * credits table in a text browser, then a button row. showAbout and current go through the
 * process-wide single-window helper. Its guarded pointer reads null once this dialog, deleted on
 * close, is gone, so the next showAbout builds a fresh one.
 */
#include "app/help/TQCAppAboutWindow.h"

#include "app/help/TQCAppSingleWindow.h"
#include "platform/tqkit-ui/TQKitAppInfo.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Side in pixels of the square icon taken from the application's window icon.
constexpr int kIconSide = 64;

// The program's own licence; it links libcue, whose licence is the GPL, version 2.
const QString kLicence = u"Sonvale is free software: you may share and change it under the terms of the GNU "
                         "General Public License, version 2 or (at your option) any later version. It comes "
                         "with no warranty."_s;

// UTF-16 literals so that the table can be constexpr and each field turned into a QString only
// when the HTML is built.
struct Credit {
    const char16_t* name;
    const char16_t* use;
    const char16_t* licence;
};

// What Sonvale is built on, in the order of a conversion's path.
constexpr Credit kCredits[] = {
    {u"Qt", u"windows and controls", u"GNU LGPL 3"},
    {u"FFmpeg", u"decoding, encoding and effects", u"GNU LGPL 2.1 or later"},
    {u"LAME", u"MP3 encoding", u"GNU LGPL 2 or later"},
    {u"libebur128", u"loudness measurement", u"MIT"},
    {u"TagLib", u"tags and artwork", u"GNU LGPL 2.1 or MPL 1.1"},
    {u"libcue", u"CUE sheets", u"GNU GPL 2"},
    {u"libxml2", u"playlists and music libraries", u"MIT"},
    {u"libcurl", u"downloads", u"curl licence"},
    {u"yt-dlp", u"audio of web pages (run as a program of its own)", u"Unlicense"},
    {u"SQLite", u"the store of reports", u"public domain"},
    {u"OpenSSL", u"encryption of stored reports", u"Apache 2.0"},
    {u"zlib", u"compression", u"zlib licence"},
    {u"protobuf-c", u"report encoding", u"BSD 2-clause"},
    {u"JSON for Modern C++", u"settings and reports", u"MIT"},
};

// One row per entry, with the name in bold and the use and licence in plain cells. E.g. the first
// entry gives <tr><td><b>Qt</b></td><td>windows and controls</td><td>GNU LGPL 3</td></tr>; the
// rows are then wrapped in a tight table.
QString creditsHtml()
{
    QString rows;
    for (const Credit& credit : kCredits) {
        rows += u"<tr><td><b>%1</b></td><td>%2</td><td>%3</td></tr>"_s.arg(
            QString::fromUtf16(credit.name), QString::fromUtf16(credit.use), QString::fromUtf16(credit.licence));
    }
    return u"<table cellspacing=\"0\" cellpadding=\"3\">%1</table>"_s.arg(rows);
}

} // namespace

TQCAppAboutWindow::TQCAppAboutWindow()
{
    setObjectName(u"aboutWindow"_s);
    setWindowTitle(u"About Sonvale"_s);
    // Deletion on close is what lets the single-window pointer drop to null, so a later request
    // rebuilds the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    // Ctrl+W closes it, as it closes every other window; Escape is the dialog's own.
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(kIconSide, kIconSide));
    icon->setAlignment(Qt::AlignTop);
    auto* name = new QLabel(u"Sonvale"_s, this);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    nameFont.setBold(true);
    name->setFont(nameFont);
    const QString version = TQKitAppInfo::current().version();
    // An empty version from the app info falls back to the version set on QApplication.
    versionLabel_ = new QLabel(u"Version %1"_s.arg(version.isEmpty() ? QApplication::applicationVersion() : version), this);
    versionLabel_->setObjectName(u"versionLabel"_s);
    // Selectable so the version can be copied into a report.
    versionLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* summary = new QLabel(u"Converts audio and video files into well-named, tagged audio files."_s, this);
    summary->setWordWrap(true);
    auto* licence = new QLabel(kLicence, this);
    licence->setObjectName(u"licenceLabel"_s);
    licence->setWordWrap(true);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(name);
    heading->addWidget(versionLabel_);
    heading->addSpacing(6);
    heading->addWidget(summary);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon);
    top->addLayout(heading, 1);

    auto* creditsTitle = new QLabel(u"Built with"_s, this);
    QFont bold = creditsTitle->font();
    bold.setBold(true);
    creditsTitle->setFont(bold);
    creditsView_ = new QTextBrowser(this);
    creditsView_->setObjectName(u"creditsView"_s);
    // Rebuilt from the constant table each time the window is made; nothing is stored between
    // windows.
    creditsView_->setHtml(creditsHtml());
    creditsView_->setFrameShape(QFrame::StyledPanel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Without a product page address there is no Website button at all.
    if (const QString page = TQKitAppInfo::current().productPageUrl; !page.isEmpty()) {
        QPushButton* website = buttons->addButton(u"&Website"_s, QDialogButtonBox::HelpRole);
        // The lambda holds its own copy of the address, so it outlives this scope.
        connect(website, &QPushButton::clicked, this, [page] { TQKitOpenURL(page); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(licence);
    layout->addSpacing(8);
    layout->addWidget(creditsTitle);
    layout->addWidget(creditsView_, 1);
    layout->addWidget(buttons);
    const int line = fontMetrics().height();
    // Sized in text lines so that it scales with the font; e.g. a 16 px line gives 640 by 480
    // pixels.
    resize(40 * line, 30 * line);
}

// Creates the dialog on first call, centres it, then shows and raises it on every call.
TQCAppAboutWindow* TQCAppAboutWindow::showAbout() { return TQCAppShowSingleWindow<TQCAppAboutWindow>(); }

TQCAppAboutWindow* TQCAppAboutWindow::current() { return TQCAppSingleWindow<TQCAppAboutWindow>(); }
