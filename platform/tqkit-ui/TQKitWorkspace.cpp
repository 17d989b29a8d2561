/*
 * Hands paths and web addresses to the desktop. Reveals go to the freedesktop FileManager1 D-Bus
 * service, fall back to opening the folder that holds the first path, or go only to an installed
 * recorder. To open a file elsewhere, the code looks up the handlers of the file's MIME type. When
 * this application heads that list, it starts the next handler's desktop-entry Exec line itself.
 * That line is read from the [Desktop Entry] group, split into words and expanded into one or more
 * detached commands.
 */
#include "platform/tqkit-ui/TQKitWorkspace.h"

#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMimeHandlers.h"
#include "platform/tqkit/TQKitPaths.h"

#include <algorithm>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

TQKitRevealRecorder& revealRecorder()
{
    // Empty until TQKitSetRevealRecorder installs one; every reveal checks this same instance.
    static TQKitRevealRecorder recorder;
    return recorder;
}

// The arguments of a desktop entry's Exec value: split at unquoted blanks; inside double quotes a
// backslash escapes the next character.
QStringList splitExec(const QString& exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // A backslash that ends the text has nothing to escape and is kept literally.
            if (c == u'\\' && i + 1 < exec.size())
                word += exec.at(++i);
            else if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            // An opening quote starts a word even with nothing inside it, so `a "" b` gives three
            // words: a, an empty one, and b.
            quoted = inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QString execOfDesktopEntry(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Only keys of the [Desktop Entry] group count, and the first Exec= there wins; an Exec in any
    // other group is skipped.
    bool mainGroup = false;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        if (line.startsWith(u'['))
            mainGroup = line == u"[Desktop Entry]"_s;
        else if (mainGroup && line.startsWith(u"Exec="_s))
            return line.mid(5);
    }
    return {};
}

// The command lines of one Exec value for `paths`: one for the whole list, or one per file for %f
// and %u. Without a field code for files they are added at the end.
QList<QStringList> commandLines(const QStringList& exec, const QStringList& paths)
{
    bool single = false;
    bool hasFileCode = false;
    for (const QString& word : exec) {
        // A single-file code anywhere makes the whole line repeat per file: exec [app, %f] with
        // paths a and b gives [app, a] and [app, b]. A single-file code also counts as a file
        // code.
        single = single || word == u"%f"_s || word == u"%u"_s;
        hasFileCode = hasFileCode || single || word == u"%F"_s || word == u"%U"_s;
    }
    const auto expand = [&exec, hasFileCode](const QStringList& files) {
        QStringList line;
        for (const QString& word : exec) {
            if (word == u"%F"_s || word == u"%f"_s) {
                line += files;
            } else if (word == u"%U"_s || word == u"%u"_s) {
                for (const QString& file : files)
                    line.append(TQKitFileUrl(file).toString(QUrl::FullyEncoded));
            } else if (word.size() == 2 && word.startsWith(u'%')) {
                continue; // %i, %c, %k and the deprecated codes stand for nothing here
            } else {
                // A doubled percent sign in any other word stands for one literal percent sign.
                line.append(QString(word).replace(u"%%"_s, u"%"_s));
            }
        }
        // Example: exec [app] with paths a and b gives the single line [app, a, b].
        if (!hasFileCode)
            line += files;
        return line;
    };
    QList<QStringList> lines;
    if (single) {
        for (const QString& file : paths)
            lines.append(expand({file}));
    } else {
        lines.append(expand(paths));
    }
    return lines;
}

// A path text made absolute against the working folder; a file URL is absolute already.
QString absolute(const QString& path)
{
    return path.startsWith(u"file:"_s, Qt::CaseInsensitive) ? path : QFileInfo(path).absoluteFilePath();
}

} // namespace

bool TQKitRevealItemsInFileManager(const QStringList& paths)
{
    QStringList existing;
    for (const QString& path : paths) {
        // Missing paths are dropped first, so the recorder, the service and the fallback only ever
        // see existing paths, made absolute.
        if (TQKitSourcePathType(path) != kTQKitPathMissing)
            existing.append(absolute(path));
    }
    if (existing.isEmpty())
        return false;
    if (revealRecorder()) {
        revealRecorder()(existing);
        return true;
    }
    // The first path's file URL with its file name removed, as text. It serves both when there is
    // no session bus and when the service call fails.
    const QString holder = TQKitUrlText(TQKitFileUrl(existing.first()).adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return TQKitOpenFolder(holder);
    QStringList uris;
    for (const QString& path : existing)
        uris.append(TQKitFileUrl(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // ShowItems takes the URI list and a startup id, which is left empty here.
    call << uris << QString();
    // Asked without waiting; a desktop without the service gets the folder opened instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The watcher is its own context and deletes itself after the reply. True is returned before
    // the reply comes, so a failing service only triggers the folder fallback and never reaches
    // the caller.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [holder](QDBusPendingCallWatcher* done) {
        if (done->isError())
            TQKitOpenFolder(holder);
        done->deleteLater();
    });
    return true;
}

void TQKitSetRevealRecorder(TQKitRevealRecorder recorder) { revealRecorder() = std::move(recorder); }

bool TQKitRevealInFileManager(const QString& path) { return TQKitRevealItemsInFileManager({path}); }

bool TQKitOpenFilesWithApplication(const QString& desktopId, const QStringList& paths)
{
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId + u".desktop"_s);
    // An entry that is not found gives an empty path, whose file cannot be opened, so exec comes
    // back empty as well.
    const QStringList exec = splitExec(execOfDesktopEntry(entry));
    if (entry.isEmpty() || exec.isEmpty())
        return false;
    bool started = false;
    for (QStringList line : commandLines(exec, paths)) {
        const QString program = line.takeFirst();
        // The result is true when any one command line starts; a failure does not stop the
        // remaining lines from being tried.
        started = QProcess::startDetached(program, line) || started;
    }
    return started;
}


bool TQKitOpenFolder(const QString& path)
{
    return TQKitSourcePathType(path) == kTQKitPathFolder && QDesktopServices::openUrl(TQKitFileUrl(absolute(path)));
}

QStringList TQKitOpenFilesElsewhere(const QStringList& paths)
{
    // Handler ids carry the .desktop suffix, so this application's own id is built the same way to
    // compare with them.
    const QString own = QGuiApplication::desktopFileName() + u".desktop"_s;
    const QMimeDatabase database;
    QStringList unopened;
    for (const QString& path : paths) {
        if (TQKitSourcePathType(path) == kTQKitPathMissing)
            continue;
        const QString file = absolute(path);
        QStringList handlers = TQKitMimeHandlers(database.mimeTypeForFile(TQKitFileUrl(file).toLocalFile()).name());
        bool opened = false;
        if (handlers.isEmpty() || handlers.first() != own) {
            // The desktop's opener takes the same application, and names that are not UTF-8; where
            // the lists name none, it may still know one, and says itself whether it opened the file.
            opened = QDesktopServices::openUrl(TQKitFileUrl(file));
        } else {
            // The other handlers are tried in their listed order; any_of stops at the first one
            // that starts.
            handlers.removeAll(own);
            opened = std::any_of(handlers.cbegin(), handlers.cend(), [&file](const QString& id) {
                return TQKitOpenFilesWithApplication(id.chopped(8), {file}); // less ".desktop"
            });
        }
        if (!opened)
            unopened.append(path);
    }
    return unopened;
}

bool TQKitOpenURL(const QString& url)
{
    // Strict parsing, a non-empty host and an http or https scheme are all required. Any other
    // text is refused before the desktop sees it.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s))
        return false;
    return QDesktopServices::openUrl(parsed);
}
