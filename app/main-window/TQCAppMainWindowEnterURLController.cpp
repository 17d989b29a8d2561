/*
 * Runs the Enter URL sheet. A shared controller builds a view holding a URL field and a link to
 * the preferences' destination settings, then fills the field from the clipboard or from the last
 * saved entry. runAlert passes that view to TQKitRunAlert as the accessory view. When the sheet
 * ends, the entry is saved and any parsed source goes to `start`. An application-wide event filter
 * rechecks the link whenever a window activates, deactivates or hides.
 */
#include "app/main-window/TQCAppMainWindowEnterURLController.h"

#include "app/controls/TQNSTextFieldLink.h"
#include "app/preferences/TQPreferencesDialogEntryPoints.h"
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitPasteboard.h"
#include "platform/tqkit-ui/TQKitPopoverMessage.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit/TQKitSettings.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Settings section and key where commitEditing stores the last entry that parsed; the constructor
// reads it back.
constexpr char kSection[] = "TQCSetting";
constexpr char kLastURLKey[] = "TQCAppEnterURLControllerURL";
const QString kFieldLabel = u"URL or Local File Path"_s;

} // namespace

void TQCAppMainWindowEnterURLController::runAlert(QWidget* window, std::function<void(const TQKitSource& source)> start)
{
    // The lambdas given to the alert hold the shared controller, so its view and field live until
    // the alert has finished.
    runAlert(window, std::make_shared<TQCAppMainWindowEnterURLController>(), std::move(start));
}

void TQCAppMainWindowEnterURLController::runAlert(QWidget* window,
                                                  std::shared_ptr<TQCAppMainWindowEnterURLController> controller,
                                                  std::function<void(const TQKitSource& source)> start)
{
    // The init block holds only a QPointer to the field, so it does nothing if the field is
    // already gone.
    QPointer<QLineEdit> field = controller->urlTextField();
    // The field shows its text selected, so that Continue (or Return) converts what the person sees.
    const TQKitAlertInitBlock focusField = [field] {
        if (!field)
            return;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    };
    // Continue needs a URL: otherwise the sheet stays open, with a hint at the field.
    const TQKitAlertDefaultButtonAction checkURL = [controller] {
        if (!controller->URL().isEmpty())
            return true;
        TQKitShowPopoverMessage(controller->urlTextField(), u"Invalid URL"_s,
                                u"Please enter the valid URL or local path to continue."_s);
        return false;
    };
    const QVariantMap description{
        {u"title"_s, u"Enter URL"_s},
        {u"message"_s, urlTextFieldHint()},
        {u"defaultButton"_s, u"Continue"_s},
        {u"defaultButtonHint"_s, u"Press this button to start conversion of the URL"_s},
        {u"alternateButton"_s, u"Cancel"_s},
        {u"alternateButtonHint"_s, u"Press this button to close the window"_s},
        {u"accessoryView"_s, QVariant::fromValue<QObject*>(controller->view())},
        {u"initBlock"_s, QVariant::fromValue(focusField)},
        {u"defButtonAction"_s, QVariant::fromValue(checkURL)},
    };
    TQKitRunAlert(window, description, [controller, start](int button, bool) {
        // This runs for either button, so an entry that parses is saved even on Cancel.
        controller->commitEditing();
        const TQKitSource source = sourceFromBuffer(controller->urlTextField()->text());
        // The source comes from the raw field text, parsed again; conversion starts only for the
        // default button with a non-empty source.
        if (button == kTQKitAlertDefaultButton && !source.isEmpty())
            start(source);
    });
}

TQCAppMainWindowEnterURLController::TQCAppMainWindowEnterURLController()
    : view_(new QWidget), urlTextField_(new QLineEdit(view_)),
      organizeDestFiles_(new TQNSTextFieldLink(u"Organize destination files..."_s, view_))
{
    view_->setObjectName(u"enterURLView"_s);
    urlTextField_->setObjectName(u"urlTextField"_s);
    // Wide enough for a web address at any font size; the texts above wrap to the same width.
    urlTextField_->setMinimumWidth(urlTextField_->fontMetrics().averageCharWidth() * 64);
    // The empty field names what it takes; the examples stand in the message above it.
    urlTextField_->setPlaceholderText(kFieldLabel);
    organizeDestFiles_->setObjectName(u"organizeDestFiles"_s);
    organizeDestFiles_->setHyperLinkEnabled(true);
    connect(organizeDestFiles_, &TQNSTextFieldLink::clicked, this, [this] { organizeDestinationFiles(); });
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(urlTextField_);
    layout->addWidget(organizeDestFiles_);

    // A source on the clipboard wins over the last entry and is shown as it is.
    QString candidate;
    const TQKitSources pasted = TQKitPasteboardFiles(nullptr, 1);
    // Only the first pasted source is used. A saved entry is parsed again, so stored text that no
    // longer parses gives an empty candidate.
    if (!pasted.isEmpty())
        candidate = pasted.first().text();
    else
        candidate = validURLFromBuffer(QString::fromStdString(TQKitSettingReadText(kSection, kLastURLKey, "")));
    // With an empty candidate the field keeps showing its placeholder.
    if (!candidate.isEmpty())
        urlTextField_->setText(candidate);

    // Window activation and sheet changes anywhere may change whether the link can be used.
    qApp->installEventFilter(this);

    urlTextField_->setAccessibleName(kFieldLabel);
    urlTextField_->setAccessibleDescription(urlTextFieldHint());
    organizeDestFiles_->setToolTip(u"Click on this link to organize destination files."_s);
    // Sets the link's first state, since the filter reacts only to later window events.
    enableControlsNotification();
}

TQCAppMainWindowEnterURLController::~TQCAppMainWindowEnterURLController()
{
    // The field and link are children of view_, so deleting view_ also frees them.
    qApp->removeEventFilter(this);
    delete view_;
}

// Empty when parsing finds nothing; checkURL and commitEditing both test for that.
QString TQCAppMainWindowEnterURLController::URL() const { return validURLFromBuffer(urlTextField_->text()); }

QString TQCAppMainWindowEnterURLController::validURLFromBuffer(const QString& text)
{
    return sourceFromBuffer(text).text();
}

TQKitSource TQCAppMainWindowEnterURLController::sourceFromBuffer(const QString& text)
{
    const TQKitSources found = TQKitParseURLList(text);
    // When the text yields several sources, all but the first are dropped.
    return found.isEmpty() ? TQKitSource() : found.first();
}

QString TQCAppMainWindowEnterURLController::urlTextFieldHint()
{
    return u"Enter the URL or local path to import the audio from.\n\nExamples:\n"
           "https://www.example.com/music/live-session.html\n"_s +
           QDir::homePath() + u"/Videos/folder-to-convert/"_s;
}

bool TQCAppMainWindowEnterURLController::commitEditing()
{
    const QString url = URL();
    // An empty or unparsable field leaves the saved entry as it was; the result is always true.
    if (!url.isEmpty())
        TQKitSettingWriteText(kSection, kLastURLKey, url.toUtf8().constData());
    return true;
}

void TQCAppMainWindowEnterURLController::enableControlsNotification()
{
    QWidget* preferences = TQPreferencesDialogGetWindow();
    // The link is enabled when there is no preferences window, or when that window has no sheet
    // open.
    organizeDestFiles_->setEnabled(!(preferences && TQKitWindowHasSheet(preferences)));
}

bool TQCAppMainWindowEnterURLController::eventFilter(QObject* watched, QEvent* event)
{
    // Only activation, deactivation and hiding of top-level windows trigger a recheck. Returning
    // false lets every event through.
    if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate ||
         event->type() == QEvent::Hide))
        enableControlsNotification();
    return false;
}

void TQCAppMainWindowEnterURLController::organizeDestinationFiles()
{
    // Shows the preferences on the General page, at its Destination label.
    TQPreferencesDialogShowPageWithLabelOnMainThread(u"General"_s, u"Destination"_s);
}
