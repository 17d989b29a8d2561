#pragma once

#include <QStringList>

// The desktop entries that open a file of a MIME type, as the desktop's MIME applications rules
// rank them: the defaults of the mimeapps.list files (the current desktop's before the others, the
// user's before the system's), then the associations those files add and the entries that declare
// the type, less the associations they remove. The type's aliases count as the type; its parent
// types (application/octet-stream aside, which every editor of bytes claims) follow. Entries that
// are not installed or are hidden are left out. Read afresh on every call. Main thread only.
QStringList TQKitMimeHandlers(const QString& mimeType);
