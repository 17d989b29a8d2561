#pragma once

// The notice shown at launch when the previous run crashed: it says so and, when the report goes
// to the project, says what is sent and where, and asks for help where a support page is
// configured, Continue opening it. The reports are sent by the crash service whatever the answer.
// Main thread.

class QString;

// The texts with the application's name filled in. `collector` is the host the last run's report
// is sent to at this launch; empty when none is configured and the report stays on disk.
QString TQCrashNoticeTitle();
QString TQCrashNoticeMessage(const QString& collector);

// Shows the notice (application-modal, answered later).
void TQCrashNoticeShow(const QString& collector);
