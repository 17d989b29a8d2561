#include "lifecycle/TQCrashNotice.h"

#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitApplicationFacts.h"
#include "platform/tqkit-ui/TQKitWindowServices.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"

#include <QString>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

QString withAppName(QString text) { return text.replace(u"{{APPNAME}}"_s, TQKitApplicationName()); }

} // namespace

QString TQCrashNoticeTitle() { return withAppName(u"{{APPNAME}} had a problem and crashed"_s); }

QString TQCrashNoticeMessage(const QString& collector)
{
    const QString sorry = u"We are sorry that this crash occurred. Our goal is to prevent crashes like this from "
                          "occurring in the future.\n"_s;
    if (collector.isEmpty())
        return sorry + u"\nA report of the crash is kept on this computer and sent nowhere.\n"_s;
    QString message = sorry + u"\nA report of the crash goes to %1 now, as {{APPNAME}} starts: where in {{APPNAME}} "
                              "it happened, the state of its threads and the libraries it had loaded, with "
                              "{{APPNAME}}'s version and a description of this computer (maker, model, system, "
                              "language, time zone and screen size). Your user name is left out of the paths in "
                              "it.\n"_s.arg(collector);
    // Details can only be given where there is a place to give them.
    if (!TQKitSupportURL().isEmpty())
        message += u"\nPlease help us track down and fix this crash by providing detailed information about what you "
                   "were doing so that we may reproduce the crash, quickly fix it and provide a workaround for the "
                   "problem. Continue opens the support page in your web browser, where you can tell us.\n"_s;
    return withAppName(message + u"\nThanks for your help in improving {{APPNAME}}.\n"_s);
}

void TQCrashNoticeShow(const QString& collector)
{
    // Continue leads to the support page where one is configured and the report is sent; without
    // either there is nothing to decline, so Continue stands alone and only ends the notice.
    const QString supportPage = collector.isEmpty() ? QString() : TQKitSupportURL();
    QVariantMap notice{{u"title"_s, TQCrashNoticeTitle()},
                       {u"message"_s, TQCrashNoticeMessage(collector)},
                       {u"defaultButton"_s, u"Continue"_s}};
    if (!supportPage.isEmpty())
        notice.insert(u"alternateButton"_s, u"Cancel"_s);
    // Over the application's window: a box of its own could end up behind it.
    TQKitRunAlert(TQKitFrontWindow(), notice, [supportPage](int button, bool) {
        if (button == kTQKitAlertDefaultButton && !supportPage.isEmpty())
            TQKitOpenURL(supportPage);
    });
}
