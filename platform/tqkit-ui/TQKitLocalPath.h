#pragma once

#include <QByteArray>
#include <QString>

#include <string>

class QUrl;

// Paths as the Qt floors carry them. A QString holds text, not bytes: a file name that is not
// UTF-8 (a Latin-1 "café" from an old archive) travels as a file URL with its bytes
// percent-encoded, and becomes its exact bytes again where it meets the file system. Pure; any
// thread.

// A source or result path on its way between the desktop and the engine: the bytes the file
// system names it by, kept whole from the route that met it to the engine and back, and given as
// text or as a file URL only where one is wanted. Pure; any thread.
class TQKitFilePath {
public:
    TQKitFilePath() = default;
    // From the bytes of a path (as the engine gives it) or of an address.
    static TQKitFilePath fromBytes(QByteArray bytes);
    static TQKitFilePath fromBytes(const std::string& bytes) { return fromBytes(QByteArray::fromStdString(bytes)); }
    static TQKitFilePath fromBytes(const char* bytes) { return fromBytes(QByteArray(bytes)); }
    // From a source text: a path, a file URL or another address.
    static TQKitFilePath fromText(const QString& source);
    // From a local file URL (a drop's, the clipboard's): the bytes its encoded form names, which
    // QUrl::toLocalFile() would turn to U+FFFD where they are not UTF-8.
    static TQKitFilePath fromUrl(const QUrl& url);

    bool isEmpty() const { return bytes_.isEmpty(); }
    const QByteArray& bytes() const { return bytes_; }
    std::string toStdString() const { return bytes_.toStdString(); }
    // The source text: the path itself when it is UTF-8, else its file URL.
    QString text() const;
    // The file URL the file manager and the desktop's openers take.
    QUrl url() const;
    // TQKitPathKind of the file it names.
    int kind() const;

    bool operator==(const TQKitFilePath&) const = default;

private:
    QByteArray bytes_;
};

// An absolute path as a source: the path itself when it is UTF-8, else its file URL.
QString TQKitPathText(const QByteArray& absolutePath);

// The file-system bytes of a source: a path, or a file URL decoded byte for byte. Any other
// address is returned as its UTF-8 text.
QByteArray TQKitPathBytes(const QString& source);

// The source text of a URL: for a local file URL the path it names, its bytes kept as for
// TQKitPathText (Qt's own decoding would put U+FFFD in place of bytes that are not UTF-8); for any
// other URL its text.
QString TQKitUrlText(const QUrl& url);

// The file URL of a source text (a path or a file URL): a name that is not UTF-8 keeps its bytes,
// percent-encoded, as the file manager and the desktop's openers take them.
QUrl TQKitFileUrl(const QString& source);

// TQKitPathKind of the file a source text names.
int TQKitSourcePathType(const QString& source);

// A command-line argument as a source text: the argument itself when it is UTF-8, else the file
// it names as a file URL, made absolute against `workingFolder` (bytes).
QString TQKitArgumentText(const QByteArray& argument, const QByteArray& workingFolder);
