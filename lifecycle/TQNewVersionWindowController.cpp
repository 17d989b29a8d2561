/*
 * Runs the new-version window: release notes in a text browser, an optional title, message and
 * icon, and Skip, Remind and Install buttons. The nested Window forwards resizes to layoutControls
 * and closes to windowShouldClose. The constructor builds the widgets; windowDidLoad loads the
 * page and defers pageDidFinishLoading to the event loop. That step applies the configured looks
 * from TQKitUpdateWindowInfoRead, lays out and shows the window. Skipping stores a count and a
 * time under keys tied to the build number. Installing, by hand or when a countdown expires,
 * downloads the package through TQUpdateDownload into a hidden temporary file. The download is
 * bounded in size, time and free space, then placed beside other packages and reported in a
 * message box.
 */
#include "lifecycle/TQNewVersionWindowController.h"

#include "lifecycle/TQUpdateDownload.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitApplicationFacts.h"
#include "platform/tqkit-ui/TQKitByteSize.h"
#include "platform/tqkit-ui/TQKitProgressBox.h"
#include "platform/tqkit-ui/TQKitReachability.h"
#include "platform/tqkit-ui/TQKitWindowServices.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"
#include "platform/tqkit/TQKitPackagePlacement.h"
#include "platform/tqkit/TQKitPaths.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQKitUpdateInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextBrowser>
#include <QTimer>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kIconSize = 64;
// Default wait after a skip before the window may appear again, in seconds as std::time counts
// them.
constexpr int64_t kSkipReshowDelay = 259200; // three days
// A configured skip delay below this many seconds is ignored and the default is kept.
constexpr int64_t kSmallestOwnSkipDelay = 11;

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Keyed by build number, so a skip of one build does not silence the next; build 1234 uses
// "TQNewVersionWindowSkipButtonCount_1234".
std::string skipCountKey() { return "TQNewVersionWindowSkipButtonCount_" + std::to_string(TQKitUpdateBuildNumber()); }
std::string skipStampKey() { return "TQNewVersionWindowSkipButtonTimeStamp_" + std::to_string(TQKitUpdateBuildNumber()); }

// A heading or message of the configuration: "\n" written as two characters means a line feed.
QString windowText(const std::string& text) { return fromUtf8(text).replace(u"\\n"_s, u"\n"_s); }

// `name` as a plain name: no folders, nothing hidden, and none of the control, formatting and
// direction characters that could make it read as another name (".deb" shown after "gpj.").
QString plainFileName(QString name)
{
    // Keeps only what follows the last slash or backslash: "a/b\\c.dmg" becomes "c.dmg".
    name = name.section(u'/', -1).section(u'\\', -1);
    name.removeIf([](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Other_Format ||
               category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
    });
    name = name.trimmed();
    // Leading dots are stripped, so "..pkg" becomes "pkg" and a name made only of dots becomes
    // empty.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name;
}

// The file name a download is saved under: the name the server suggests, else the last name of
// the address it came from, else of the package the feed names, else the application's.
QString suggestedFileName(const sonvale::HttpResponse& response, const QString& feedAddress)
{
    // A missing header reads as empty, which the pattern does not match.
    const QString disposition = fromUtf8(response.header("Content-Disposition").value_or(""));
    // For `attachment; filename="app 2.dmg"` the capture is `app 2.dmg`; quotes and anything after
    // a semicolon are left out.
    const QRegularExpressionMatch match =
        QRegularExpression(u"filename\\s*=\\s*\"?([^\";]+)\"?"_s).match(disposition);
    // Candidates are tried in order; one that cleans down to empty falls through to the next.
    for (const QString& candidate : {match.hasMatch() ? match.captured(1) : QString(), QUrl(fromUtf8(response.url)).fileName(),
                                     QUrl(feedAddress).fileName()}) {
        if (const QString name = plainFileName(candidate); !name.isEmpty())
            return name;
    }
    return TQKitApplicationName();
}

} // namespace

// The window itself: it lays its controls out at every resize and asks its controller before it
// closes.
class TQNewVersionWindowController::Window final : public QWidget {
public:
    // Holds a reference to its controller; the controller owns the window through selfWindow_ and
    // destroys it in its destructor, so the reference never outlives it.
    explicit Window(TQNewVersionWindowController& controller) : controller_(controller) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        controller_.layoutControls();
    }
    void closeEvent(QCloseEvent* event) override
    {
        // windowShouldClose stops the countdown and cancels any download; the close itself always
        // goes ahead.
        if (controller_.windowShouldClose())
            event->accept();
        else
            event->ignore();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A release on the icon is consumed only once applyWindowAttributes has set an action;
        // until then the event goes on as usual.
        if (watched == controller_.appIcon_ && event->type() == QEvent::MouseButtonRelease && iconAction_) {
            iconAction_();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

public:
    // Empty unless the icon is shown and an update page is configured.
    std::function<void()> iconAction_;

private:
    TQNewVersionWindowController& controller_;
};

std::unique_ptr<TQNewVersionWindowController> TQNewVersionWindowController::controllerWithHTMLTextUrlParentWindow(
    const QString& htmlText, const QUrl& url, QWidget* parentWindow, TQUpdateDownloadBounds downloadBounds)
{
    return std::make_unique<TQNewVersionWindowController>(htmlText, url, parentWindow, downloadBounds);
}

TQNewVersionWindowController::TQNewVersionWindowController(const QString& htmlText, const QUrl& url,
                                                           QWidget* parentWindow, TQUpdateDownloadBounds downloadBounds)
    : htmlText_(htmlText), url_(url), parentWindow_(parentWindow), downloadBounds_(downloadBounds)
{
    // The window is created first because every control below is its child, and Qt deletes
    // children with their parent; the raw control pointers are owned by the window.
    selfWindow_ = std::make_unique<Window>(*this);
    QWidget* window = selfWindow_.get();
    window->setObjectName(u"newVersionWindow"_s);
    window->setWindowTitle(u"Sonvale"_s);
    window->resize(kDefaultWidth, kDefaultHeight);
    window->setMinimumSize(420, 300);

    webView_ = new QTextBrowser(window);
    webView_->setObjectName(u"webView"_s);
    // Links are not followed by the browser; anchorClicked hands them to linkActivated instead.
    webView_->setOpenLinks(false);
    textTitle_ = new QLabel(window);
    textTitle_->setObjectName(u"textTitle"_s);
    textTitle_->setWordWrap(true);
    textTitle_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QFont heading = textTitle_->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.25);
    textTitle_->setFont(heading);
    textMessage_ = new QLabel(window);
    textMessage_->setObjectName(u"textMessage"_s);
    textMessage_->setWordWrap(true);
    textMessage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    appIcon_ = new QLabel(window);
    appIcon_->setObjectName(u"appIcon"_s);
    // Icon clicks reach Window::eventFilter, which runs iconAction_.
    appIcon_->installEventFilter(window);
    skipButton_ = new QPushButton(u"Skip This Version"_s, window);
    skipButton_->setObjectName(u"skipButton"_s);
    remindButton_ = new QPushButton(u"Remind Me Later"_s, window);
    remindButton_->setObjectName(u"remindButton"_s);
    installButton_ = new QPushButton(u"Install Update"_s, window);
    installButton_->setObjectName(u"installButton"_s);
    // Sizes each button to its default text so layoutControls has widths to place them by.
    for (QPushButton* button : {skipButton_, remindButton_, installButton_})
        button->adjustSize();

    // The window is the context object, so these connections end when the window is destroyed.
    QObject::connect(skipButton_, &QPushButton::clicked, window, [this] { skipButton(); });
    QObject::connect(remindButton_, &QPushButton::clicked, window, [this] { remindButton(); });
    QObject::connect(installButton_, &QPushButton::clicked, window, [this] { installButton(); });
    QObject::connect(webView_, &QTextBrowser::anchorClicked, window, [this](const QUrl& link) { linkActivated(link); });

    TQKitUpdateWindowSetup(window);
    windowDidLoad();
}

TQNewVersionWindowController::~TQNewVersionWindowController()
{
    // The download goes first, while the window it was given as parent still exists; the window
    // and its child widgets go after.
    downloadTaskClear();
    selfWindow_.reset();
}

QWidget* TQNewVersionWindowController::window() const { return selfWindow_.get(); }

void TQNewVersionWindowController::windowDidLoad()
{
    // Relative links and images in the page resolve against url_.
    webView_->document()->setBaseUrl(url_);
    webView_->setHtml(htmlText_);
    // The text browser lays the page out at once; the window appears from the event loop, once the
    // caller has kept the controller, as it would after a page load.
    QTimer::singleShot(0, selfWindow_.get(), [this] { pageDidFinishLoading(); });
}

void TQNewVersionWindowController::pageDidFinishLoading()
{
    // Makes the setup run once even if this is reached again.
    if (initCompleted_)
        return;
    applyWindowAttributes();
    layoutControls();
    TQKitWindowCenterOnScreen(selfWindow_.get());
    showWindow();
    webView_->setFocus();
    initCompleted_ = true;
}

void TQNewVersionWindowController::showWindow()
{
    QWidget* window = selfWindow_.get();
    // Clears only the minimized state so a minimized window comes back when shown.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void TQNewVersionWindowController::linkActivated(const QUrl& link)
{
    const QString address = link.toString();
    const bool inPage = address.contains(u'#') && !address.contains(u"://"_s);
    if (inPage || link.scheme().isEmpty()) {
        webView_->scrollToAnchor(link.fragment());
        return;
    }
    // A text browser cannot show web pages itself, so every other link opens in the browser.
    TQKitOpenURL(address);
}

bool TQNewVersionWindowController::windowShouldClose()
{
    installButtonTimerInvalidate();
    downloadTaskCancelDownloading();
    return true;
}

// --- Looks ---------------------------------------------------------------------------------------

void TQNewVersionWindowController::applyWindowAttributes()
{
    const TQKitUpdateWindowInfo info = TQKitUpdateWindowInfoRead();
    QWidget* window = selfWindow_.get();
    // Title order: the configured title, else the page's own title, else the fixed name.
    window->setWindowTitle(!info.title.empty() ? fromUtf8(info.title)
                                               : (webView_->documentTitle().isEmpty() ? u"Sonvale"_s
                                                                                      : webView_->documentTitle()));
    if (info.width > 0 && info.height > 0)
        window->resize(info.width, info.height);
    // Any nonzero colour component applies the configured background.
    if (info.background[0] != 0 || info.background[1] != 0 || info.background[2] != 0)
        TQKitViewSetBackground(window, info.background[0], info.background[1], info.background[2]);
    if (info.stayInFront)
        TQKitWindowSetStayInFront(window, true);
    if (info.notClosable)
        window->setWindowFlag(Qt::WindowCloseButtonHint, false);
    if (info.notMiniaturizable)
        window->setWindowFlag(Qt::WindowMinimizeButtonHint, false);

    // A one-character text hides the button and empty text keeps the default. A positive width
    // replaces the fitted width and keeps the height.
    auto applyButton = [](QPushButton* button, const std::string& text, int width) {
        if (text.size() == 1) {
            button->hide();
            return;
        }
        if (!text.empty())
            button->setText(fromUtf8(text));
        button->adjustSize();
        if (width > 0)
            button->resize(width, button->height());
    };
    applyButton(skipButton_, info.skipText, info.skipWidth);
    applyButton(remindButton_, info.remindText, info.remindWidth);
    applyButton(installButton_, info.installText, info.installWidth);
    installButton_->setDefault(true);
    installButton_->setAutoDefault(true);

    const QString heading = windowText(TQKitUpdateTitleText());
    const QString message = windowText(TQKitUpdateMessageText());
    textTitle_->setText(heading);
    // Text shorter than two characters hides the heading; the message below follows the same rule.
    textTitle_->setVisible(heading.size() >= 2);
    textMessage_->setText(message);
    textMessage_->setVisible(message.size() >= 2);

    appIcon_->setPixmap(TQKitApplicationIcon().pixmap(kIconSize, kIconSize));
    // isVisibleTo is used because the window is not shown yet, when plain isVisible would read
    // false. The icon needs some text beside it and no hideIcon.
    const bool iconShown = !info.hideIcon && (textTitle_->isVisibleTo(window) || textMessage_->isVisibleTo(window));
    appIcon_->setVisible(iconShown);
    // The icon becomes clickable only with an update page set; iconClickInstalls chooses
    // installing over opening the page.
    if (iconShown && !TQKitUpdatePageURL().empty()) {
        appIcon_->setCursor(Qt::PointingHandCursor);
        selfWindow_->iconAction_ = info.iconClickInstalls ? std::function<void()>([this] { installButton(); })
                                                          : std::function<void()>([this] { openNewVersionURLPage(); });
    }
    if (info.countdown > 0)
        installButtonTimerStart(info.countdown);
}

void TQNewVersionWindowController::layoutControls()
{
    QWidget* window = selfWindow_.get();
    const int width = window->width();
    const int height = window->height();
    const TQKitUpdateWindowInfo info = TQKitUpdateWindowInfoRead();

    // Buttons along the bottom, centred on a line 30 points above it.
    const int buttonTop = height - 30 - skipButton_->height() / 2;
    skipButton_->move(10, buttonTop);
    installButton_->move(width - 10 - installButton_->width(), buttonTop);
    // Remind sits 10 points left of Install, so a wider Install moves it.
    remindButton_->move(installButton_->x() - 10 - remindButton_->width(), buttonTop);

    const bool iconShown = appIcon_->isVisibleTo(window);
    const int iconSize = iconShown ? kIconSize : 0;
    // With the icon shown the text starts at 84 (64 + 20), else at 10; a 10-point margin is kept
    // on the right.
    const int textLeft = iconShown ? iconSize + 20 : 10;
    const int textWidth = width - textLeft - 10;
    const bool titleShown = textTitle_->isVisibleTo(window);
    const bool messageShown = textMessage_->isVisibleTo(window);

    // Measured height under 22 gives 25; under the cap, the measure plus 4; otherwise the cap plus
    // 4. A title of 30 gives 34, and one of 100 with cap 84 gives 88.
    auto band = [](int measured, int cap) { return measured < 22 ? 25 : (measured < cap ? measured + 4 : cap + 4); };
    int titleHeight = titleShown ? std::max(band(TQKitTextHeight(textTitle_->text(), textTitle_->font(), textWidth), 84),
                                            info.minTitleHeight)
                                 : 0;
    int messageHeight =
        messageShown ? std::max(band(TQKitTextHeight(textMessage_->text(), textMessage_->font(), textWidth), 130),
                                info.minMessageHeight)
                     : 0;
    // The band holds both texts plus 10 points; with no text shown it is 0 and the web view starts
    // at the top.
    int textBand = 0;
    if (titleShown || messageShown)
        textBand = titleHeight + messageHeight + 10;
    // The band is at least icon plus 20 (84). The extra height goes to the message if shown, else
    // the title: a 40-point message band of 50 grows the message by 34.
    if (iconShown && textBand < iconSize + 20) {
        const int grow = iconSize + 20 - textBand;
        if (messageShown)
            messageHeight += grow;
        else if (titleShown)
            titleHeight += grow;
        textBand = iconSize + 20;
    }

    // Below the text band, leaving 60 points at the bottom for the buttons; never negative.
    webView_->setGeometry(0, textBand, width, std::max(0, height - textBand - 60));
    if (iconShown)
        appIcon_->setGeometry(15, textBand / 2 - iconSize / 2, iconSize, iconSize);
    if (messageShown)
        textMessage_->setGeometry(textLeft, textBand - messageHeight, textWidth, messageHeight);
    if (titleShown)
        textTitle_->setGeometry(textLeft, textBand - messageHeight - titleHeight, textWidth, titleHeight);
}

// --- Skip memory ---------------------------------------------------------------------------------

int TQNewVersionWindowController::skipButtonCount()
{
    // Reads 0 when this build was never skipped.
    return TQKitSettingReadInt("TQSetting", skipCountKey().c_str(), 0);
}

void TQNewVersionWindowController::skipButtonCountInc()
{
    TQKitSettingWriteInt("TQSetting", skipCountKey().c_str(), skipButtonCount() + 1);
    // Stores the skip time in seconds so skipButtonIsTimeToShowAgain can measure the delay.
    TQKitSettingWriteInt64("TQSetting", skipStampKey().c_str(), static_cast<int64_t>(std::time(nullptr)));
}

bool TQNewVersionWindowController::skipButtonIsTimeToShowAgain()
{
    int64_t delay = kSkipReshowDelay;
    if (TQKitRemoteParamsLoaded()) {
        const TQKitUpdateWindowInfo info = TQKitUpdateWindowInfoRead();
        // A one-character skip text hides the Skip button, so no skip can hold the window back.
        if (info.skipText.size() == 1)
            return true;
        if (info.value64 >= kSmallestOwnSkipDelay)
            delay = info.value64;
    }
    const int64_t stamp = TQKitSettingReadInt64("TQSetting", skipStampKey().c_str(), 0);
    // A skip at stamp 1000 with the default delay allows the window again once the time passes
    // 260200. With no stored stamp (0), any current time passes.
    return stamp + delay < static_cast<int64_t>(std::time(nullptr));
}

// --- Buttons -------------------------------------------------------------------------------------

void TQNewVersionWindowController::skipButton()
{
    skipButtonCountInc();
    // Closing goes through closeEvent and so through windowShouldClose.
    selfWindow_->close();
}

void TQNewVersionWindowController::remindButton() { selfWindow_->close(); }

// Sonvale cannot replace itself here: the package is installed as the system installs packages, so
// the application goes on running and nothing asks to quit it.
void TQNewVersionWindowController::installButton() { installButtonStart(kTQKitUpdateAnswerContinue); }

void TQNewVersionWindowController::installButtonStart(int mode)
{
    // A cancel answer leaves everything as it is, countdown included.
    if (mode == kTQKitUpdateAnswerCancel)
        return;
    // Drops stay-in-front so the progress box, alerts and the browser are not hidden behind the
    // window.
    TQKitWindowSetStayInFront(selfWindow_.get(), false);
    installButtonTimerInvalidate();
    const std::string link = TQKitUpdateDownloadURL();
    // Addresses of two characters or less count as unset. A download address takes precedence over
    // the page; with neither, nothing happens.
    if (link.size() > 2)
        downloadTaskStart(fromUtf8(link));
    else if (TQKitUpdatePageURL().size() > 2)
        openNewVersionURLPage();
}

void TQNewVersionWindowController::openNewVersionURLPage() { TQKitOpenURL(fromUtf8(TQKitUpdatePageURL())); }

// --- Countdown -----------------------------------------------------------------------------------

void TQNewVersionWindowController::installButtonTimerStart(int64_t seconds)
{
    // Negative times, and a second start while a countdown runs, are ignored.
    if (seconds < 0 || timer_)
        return;
    timerStartTimeStamp_ = static_cast<int64_t>(std::time(nullptr));
    // Each tick compares against this wall-clock end, so late or missed ticks do not lengthen the
    // countdown.
    timerFinishTimeStamp_ = timerStartTimeStamp_ + seconds;
    timer_ = new QTimer(selfWindow_.get());
    timer_->setInterval(1000);
    QObject::connect(timer_, &QTimer::timeout, selfWindow_.get(), [this] { installButtonTimer(); });
    timer_->start();
    installButtonTimerUpdateTitleCounter(seconds);
}

void TQNewVersionWindowController::installButtonTimer()
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (now < timerFinishTimeStamp_) {
        installButtonTimerUpdateTitleCounter(timerFinishTimeStamp_ - now);
        return;
    }
    installButtonTimerInvalidate();
    // At expiry it acts as if Install had been pressed.
    installButtonStart(kTQKitUpdateAnswerContinue);
}

void TQNewVersionWindowController::installButtonTimerUpdateTitleCounter(int64_t secondsLeft)
{
    QString base = installButton_->text();
    // Drops the previous " (n)" count: "Install Update (5)" becomes "Install Update (4)" on the
    // next tick. With 0 or less the plain title is kept.
    if (const qsizetype open = base.indexOf(u" ("_s); open >= 0)
        base.truncate(open);
    installButton_->setText(secondsLeft > 0 ? u"%1 (%2)"_s.arg(base).arg(secondsLeft) : base);
    // The count makes the title longer: the button grows to show it whole, and its neighbour moves.
    installButton_->adjustSize();
    // The title's width changed, so Remind is moved to sit beside Install again.
    layoutControls();
}

void TQNewVersionWindowController::installButtonTimerInvalidate()
{
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    // Restores the plain title even when no countdown was running.
    installButtonTimerUpdateTitleCounter(0);
    timerStartTimeStamp_ = 0;
    timerFinishTimeStamp_ = 0;
}

// --- Download ------------------------------------------------------------------------------------

bool TQNewVersionWindowController::downloadTaskIsActive() const { return download_ || pbref_; }

void TQNewVersionWindowController::downloadTaskStart(const QString& link)
{
    if (link.isEmpty())
        return;
    // Any earlier download, its file and its progress box are dropped before a new one starts.
    if (downloadTaskIsActive())
        downloadTaskClear();
    if (!TQKitIsNetworkReachable()) {
        downloadTaskClearAndShowErrorMessage(u"Your computer is currently offline."_s);
        return;
    }
    downloadTaskProgressBoxCreate();
    // Without a progress box no download begins and no message is shown.
    if (!pbref_)
        return;

    // The package is written as it arrives to a hidden file in the folder it will be placed in.
    const QString folder = fromUtf8(TQKitPackageFolder());
    // The XXXXXX is replaced with a unique name; the leading dot hides the file in the package
    // folder.
    downloadFile_ = std::make_unique<QTemporaryFile>(folder + u"/.sonvale-update-XXXXXX"_s);
    if (!downloadFile_->open()) {
        downloadTaskClearAndShowErrorMessage(downloadFile_->errorString());
        return;
    }
    // A feed, or a server, could otherwise fill the disk with an endless package.
    const TQUpdateDownloadBounds& bounds = downloadBounds_;
    const int64_t announced = TQKitUpdateDownloadSize();
    // The limit is the announced size, e.g. 50 MB, when the feed gives one, else the configured
    // cap.
    downloadLimit_ = announced > 0 ? announced : bounds.sizeCap;
    // Space is checked up front only when a size is announced, and must cover that size plus the
    // reserve.
    if (announced > 0 && TQUpdateDownload::freeBytesOn(downloadFile_->handle()) < announced + bounds.spaceReserve) {
        downloadTaskClearAndShowErrorMessage(u"There is not enough free space in %1 for the update."_s.arg(folder));
        return;
    }
    download_ = std::make_unique<TQUpdateDownload>(
        selfWindow_.get(), QUrl(link).toEncoded().toStdString(), downloadFile_->handle(),
        TQUpdateDownload::Bounds{downloadLimit_, bounds.timeLimit, bounds.spaceReserve},
        [this](double fraction) {
            // The box may already be closed when progress arrives, so it is checked each time.
            if (pbref_)
                TQKitProgressBoxSetProgress(pbref_, fraction);
        },
        [this](const TQUpdateDownload::Outcome& outcome) { downloadTaskDidFinish(outcome); });
}

void TQNewVersionWindowController::downloadTaskProgressBoxCreate()
{
    pbref_ = TQKitProgressBoxCreate();
    if (!pbref_)
        return;
    TQKitProgressBoxSetIndeterminate(pbref_, 1);
    TQKitProgressBoxSetBarMode(pbref_, 1);
    TQKitProgressBoxSetTitle(pbref_, "Downloading update...");
    // A value64 below 1 lets the user cancel; otherwise the box cannot be cancelled.
    if (TQKitUpdateWindowInfoRead().value64 < 1)
        TQKitProgressBoxSetCancelHandler(pbref_, [this] { downloadTaskCancelDownloading(); });
    else
        TQKitProgressBoxSetCancellable(pbref_, 0);
    TQKitProgressBoxShow(pbref_, selfWindow_.get());
}

void TQNewVersionWindowController::downloadTaskDidFinish(const TQUpdateDownload::Outcome& outcome)
{
    // The progress box is closed before any outcome is handled.
    if (pbref_) {
        TQKitProgressBoxClose(pbref_);
        pbref_ = nullptr;
    }
    using Failure = TQUpdateDownload::Failure;
    switch (outcome.failure) {
    case Failure::None:
        break;
    case Failure::Cancelled:
        // A cancelled download is dropped without a message.
        downloadTaskClear();
        return;
    case Failure::TooLarge:
        downloadTaskClearAndShowErrorMessage(u"The download is larger than the update can be (%1)."_s.arg(
            TQKitFormatByteSize(static_cast<uint64_t>(downloadLimit_))));
        return;
    case Failure::TooLong:
        downloadTaskClearAndShowErrorMessage(u"The download took too long."_s);
        return;
    case Failure::DiskFull:
        downloadTaskClearAndShowErrorMessage(
            u"There is not enough free space in %1 for the update."_s.arg(fromUtf8(TQKitPackageFolder())));
        return;
    case Failure::HttpStatus:
        // Only a successful answer is a package: an error page is never saved or opened.
        downloadTaskClearAndShowErrorMessage(u"HTTP response code: %1"_s.arg(outcome.response->statusCode));
        return;
    case Failure::Transport:
        downloadTaskClearAndShowErrorMessage(fromUtf8(outcome.transportError));
        return;
    }
    const QString name = suggestedFileName(*outcome.response, fromUtf8(TQKitUpdateDownloadURL()));
    const QString contentType = fromUtf8(outcome.response->header("Content-Type").value_or(""));
    // A name beginning ".htm" in its extension, or a text/html type, marks an HTML page, which is
    // refused like a missing file.
    const bool isWebPage = fromUtf8(TQKitPathExtension(name.toStdString())).startsWith(u".htm"_s, Qt::CaseInsensitive) ||
                           contentType.startsWith(u"text/html"_s, Qt::CaseInsensitive);
    if (!downloadFile_ || !TQKitPathExists(downloadFile_->fileName().toUtf8().constData()) || isWebPage) {
        downloadTaskClearAndShowErrorMessage({});
        return;
    }

    const int build = TQKitUpdateBuildNumber();
    const std::string plainName = name.toStdString();
    // A name that already contains the build number is kept. Any other is rebuilt as stem, hyphen,
    // build and extension, as "%s-%i%s" joins them.
    auto destinationIn = [&](const std::string& folder) {
        if (plainName.find(std::to_string(build)) != std::string::npos)
            return TQKitPathJoin(folder, plainName, "");
        const TQKitPackageName package = TQKitPackageNameOf(plainName);
        return TQKitPathJoinFormat(folder, "%s-%i%s", package.stem.c_str(), build, package.extension.c_str());
    };
    const std::string downloaded = downloadFile_->fileName().toStdString();
    // Closed before placing, so all written data is flushed to the file.
    downloadFile_->close();
    // Never in place of a file the user has: a taken name makes the package take the next one.
    auto placeIn = [&](const std::string& folder) { return TQKitPackagePlace(downloaded, destinationIn(folder)); };
    // Tries the package folder first and falls back to the application support folder; an empty
    // result means neither worked.
    std::string placed = placeIn(TQKitPackageFolder());
    if (placed.empty())
        placed = placeIn(TQKitApplicationSupportDirectory());
    if (placed.empty()) {
        downloadTaskClearAndShowErrorMessage(u"The package could not be saved."_s);
        return;
    }
    // Download and temporary file are released before the message box is shown.
    downloadTaskClear();
    const QString app = TQKitApplicationName();
    TQKitShowMessageBox(selfWindow_.get(), u"Update %1"_s.arg(app),
                        u"The new version of %1 has been saved as \"%2\".\n\nInstall it the way you installed %1, "
                        "then start %1 again."_s.arg(app, fromUtf8(placed)),
                        0);
}

void TQNewVersionWindowController::downloadTaskCancelDownloading()
{
    if (download_)
        download_->cancel();
}

void TQNewVersionWindowController::downloadTaskClear()
{
    download_.reset(); // before the file: nothing is written to it afterwards
    downloadFile_.reset();
    if (pbref_) {
        TQKitProgressBoxClose(pbref_);
        pbref_ = nullptr;
    }
}

void TQNewVersionWindowController::downloadTaskClearAndShowErrorMessage(const QString& reason)
{
    // The progress box is closed first so the alert is the only thing over the window.
    if (pbref_) {
        TQKitProgressBoxClose(pbref_);
        pbref_ = nullptr;
    }
    const QString name = TQKitApplicationName();
    const QString hint = u"Please open the %1 page and install it manually."_s.arg(name);
    // With a reason such as "HTTP response code: 404", the message is the reason, a blank line,
    // then the hint; with none, just the hint.
    const QString message = reason.isEmpty() ? hint : u"%1\n\n%2"_s.arg(reason, hint);
    QVariantMap description{{u"title"_s, u"Could not download update"_s},
                            {u"message"_s, message},
                            {u"defaultButton"_s, u"Close"_s},
                            {u"flags"_s, 18}};
    // The button to open the page is offered only when an update page is configured.
    if (!TQKitUpdatePageURL().empty())
        description.insert(u"alternateButton"_s, u"Open %1 Page..."_s.arg(name));
    TQKitRunAlert(selfWindow_.get(), description, [this](int button, bool) {
        if (button == kTQKitAlertAlternateButton)
            openNewVersionURLPage();
    });
    // Download and temporary file are released after the alert is started, whatever the answer.
    downloadTaskClear();
}
