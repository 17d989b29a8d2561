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

QString TQCrashNoticeMessage(TQCrashNoticeReport report)
{
    const QString sorry = u"We are sorry that this crash occurred. Our goal is to prevent crashes like this from "
                          "occurring in the future.\n"_s;
    if (report == TQCrashNoticeReport::KeptOnDisk)
        return sorry;
    return withAppName(sorry +
                       u"\nPlease help us track down and fix this crash by providing detailed information about "
                       "what you were doing so that we may reproduce the crash, quickly fix it and provide a "
                       "workaround for the problem.\n\n"_s +
                       u"Thanks for your help in improving {{APPNAME}}.\n"_s);
}

void TQCrashNoticeShow(TQCrashNoticeReport report)
{
    // Continue leads to the support page where one is configured and the report is sent; without
    // either there is nothing to decline, so Continue stands alone and only ends the notice.
    const QString supportPage = report == TQCrashNoticeReport::Sent ? TQKitSupportURL() : QString();
    QVariantMap notice{{u"title"_s, TQCrashNoticeTitle()},
                       {u"message"_s, TQCrashNoticeMessage(report)},
                       {u"defaultButton"_s, u"Continue"_s}};
    if (!supportPage.isEmpty())
        notice.insert(u"alternateButton"_s, u"Cancel"_s);
    // Over the application's window: a box of its own could end up behind it.
    TQKitRunAlert(TQKitFrontWindow(), notice, [supportPage](int button, bool) {
        if (button == kTQKitAlertDefaultButton && !supportPage.isEmpty())
            TQKitOpenURL(supportPage);
    });
}
