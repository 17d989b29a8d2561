#pragma once

// Hands the telemetry client the size of the primary screen for its device record. The record is
// built on the client's own threads, where Qt's screens must not be asked, so the main thread keeps
// a copy of the size current as screens come and go. Call on the main thread, once a
// QGuiApplication exists; without one the record says it has no screen.
void TQTelemetryScreenInstall();
