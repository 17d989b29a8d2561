#pragma once

// Sources on a pasteboard (a drag's data or the clipboard) and in typed text. Main thread only.

#include "platform/tqkit-ui/TQKitSource.h"

class QMimeData;

// The files, folders and URLs that `pasteboard` carries (null: the clipboard): its URLs (a local
// one as the file it names, by its bytes), else the local paths and web URLs of its text.
// `maxCount` 0 gives all, any other value at most that many.
TQKitSources TQKitPasteboardFiles(const QMimeData* pasteboard, int maxCount);

// The web URLs (http, https, ftp) and local paths in `text`, in the order they appear: a URL ends at
// white space, a local path (absolute, "~/..." or a file URL) takes the rest of its line.
TQKitSources TQKitParseURLList(const QString& text);
