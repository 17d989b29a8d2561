#pragma once

#include "platform/tqkit-ui/TQKitLocalPath.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <string>

class QUrl;

// A source a person gave for a batch: a file or folder by the bytes of its path, or a web address
// for the downloader. It is made once, where the name is met (a drop, the clipboard, a typed entry,
// the command line, the music library), and carried as it is to the engine. Pure; any thread.
class TQKitSource {
public:
    TQKitSource() = default;
    static TQKitSource file(TQKitFilePath path);
    static TQKitSource webAddress(QString address);
    // A URL of a drop or the clipboard: a local file URL names a file by its encoded bytes; any
    // other URL is a web address.
    static TQKitSource fromUrl(const QUrl& url);
    // Typed or handed-over text: a file URL or an absolute path names a file, any other text with
    // "://" is a web address, the rest a path.
    static TQKitSource fromText(const QString& text);

    bool isEmpty() const { return path_.isEmpty() && address_.isEmpty(); }
    bool isFile() const { return !path_.isEmpty(); }
    // The file's path; empty for a web address.
    const TQKitFilePath& path() const { return path_; }
    // The text to show: the path's (TQKitFilePath::text) or the address.
    QString text() const { return isFile() ? path_.text() : address_; }
    // What the engine takes: the path's bytes, or the address in UTF-8.
    std::string toStdString() const { return isFile() ? path_.toStdString() : address_.toStdString(); }

    bool operator==(const TQKitSource&) const = default;

private:
    TQKitFilePath path_;
    QString address_;
};

using TQKitSources = QList<TQKitSource>;

// The texts of `sources`, in order, for a log line or a message.
QStringList TQKitSourceTexts(const TQKitSources& sources);
