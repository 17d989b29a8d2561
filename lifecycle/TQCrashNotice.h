#pragma once

// The notice shown at launch when the previous run crashed: it says so and, when the report goes
// to the project, asks for help, Continue opening the support page. The reports are sent by the
// crash service whatever the answer. Main thread.

class QString;

// What becomes of the last run's report.
enum class TQCrashNoticeReport {
    Sent,       // it goes to the project's collector
    KeptOnDisk, // no collector is configured: nothing is sent, so nothing is asked
};

// The texts with the application's name filled in.
QString TQCrashNoticeTitle();
QString TQCrashNoticeMessage(TQCrashNoticeReport report = TQCrashNoticeReport::Sent);

// Shows the notice (application-modal, answered later).
void TQCrashNoticeShow(TQCrashNoticeReport report = TQCrashNoticeReport::Sent);
