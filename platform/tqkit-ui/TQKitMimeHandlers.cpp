/*
 * Ranks the desktop entries able to open a MIME type by reading the mimeapps.list files and
 * .desktop entries straight from disk. readGroups is a small INI reader used for both kinds of
 * file, and mimeAppsLists and applicationsFolders give the search order. rankedEntries merges
 * defaults, added associations and declared types for one set of type names. TQKitMimeHandlers
 * calls it for the type with its aliases, then for each ancestor, and finally drops duplicates and
 * the entries that isUsable rejects.
 */
#include "platform/tqkit-ui/TQKitMimeHandlers.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Key "type" of every group of a desktop-style file: group -> type -> its ';'-separated values.
using Groups = QHash<QString, QHash<QString, QStringList>>;

Groups readGroups(const QString& file)
{
    Groups groups;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        // A line opens a group only when it both starts with '[' and ends with ']'; "[Default
        // Applications]" gives the group "Default Applications".
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
        } else if (const qsizetype equals = line.indexOf(u'='); equals > 0 && !line.startsWith(u'#')) {
            // Empty pieces are dropped, so "a.desktop;;b.desktop;" gives two values.
            QStringList values = line.mid(equals + 1).split(u';', Qt::SkipEmptyParts);
            for (QString& value : values)
                value = value.trimmed();
            groups[group].insert(line.left(equals).trimmed(), values);
        }
    }
    return groups;
}

QStringList environmentDirs(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset or empty variable falls back to the given default list; the empty entries left by
    // "::" are skipped.
    return (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts);
}

// The mimeapps.list files, most important first.
QStringList mimeAppsLists()
{
    QStringList desktops;
    // Each name in XDG_CURRENT_DESKTOP gives a desktop-specific file: KDE gives kde-mimeapps.list,
    // which is tried before mimeapps.list.
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(desktop.toLower() + u"-mimeapps.list"_s);
    desktops.append(u"mimeapps.list"_s);
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::ConfigLocation)};
    folders += environmentDirs("XDG_CONFIG_DIRS", u"/etc/xdg"_s);
    folders.append(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    for (const QString& data : environmentDirs("XDG_DATA_DIRS", u"/usr/local/share:/usr/share"_s))
        folders.append(data + u"/applications"_s);
    QStringList files;
    // Folders form the outer loop, so both files of a more important folder come before either
    // file of the next.
    for (const QString& folder : folders)
        for (const QString& name : desktops)
            files.append(folder + u'/' + name);
    return files;
}

// The applications folders, the user's first.
QStringList applicationsFolders()
{
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)};
    for (const QString& data : environmentDirs("XDG_DATA_DIRS", u"/usr/local/share:/usr/share"_s))
        folders.append(data + u"/applications"_s);
    return folders;
}

// The installed entry of `id`, or empty: the first of that name in the applications folders.
QString installedEntry(const QString& id)
{
    for (const QString& folder : applicationsFolders())
        if (const QString file = folder + u'/' + id; QFile::exists(file))
            return file;
    return {};
}

bool isUsable(const QString& id)
{
    const QString file = installedEntry(id);
    if (file.isEmpty())
        return false;
    const QHash<QString, QStringList> entry = readGroups(file).value(u"Desktop Entry"_s);
    // Hidden must not be exactly "true", and Type must be exactly "Application"; an entry with no
    // Type is rejected.
    return entry.value(u"Hidden"_s) != QStringList{u"true"_s} && entry.value(u"Type"_s) == QStringList{u"Application"_s};
}

// The entries of `types` in the order described in the header, before the usability check.
QStringList rankedEntries(const QStringList& types)
{
    QStringList defaults;
    QStringList associations;
    QSet<QString> removed;
    // Removals recorded from one list filter only the additions read after them, that is, those
    // from less important lists or from later types. Defaults are never filtered.
    for (const QString& list : mimeAppsLists()) {
        const Groups groups = readGroups(list);
        for (const QString& type : types) {
            defaults += groups.value(u"Default Applications"_s).value(type);
            for (const QString& id : groups.value(u"Added Associations"_s).value(type))
                if (!removed.contains(id))
                    associations.append(id);
            for (const QString& id : groups.value(u"Removed Associations"_s).value(type))
                removed.insert(id);
        }
    }
    // Folders are scanned in order and their entries by name. An entry that declares several of
    // the types is appended once per type; TQKitMimeHandlers drops the repeats.
    for (const QString& folder : applicationsFolders()) {
        const QStringList names = QDir(folder).entryList({u"*.desktop"_s}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const QStringList declared = readGroups(folder + u'/' + name).value(u"Desktop Entry"_s).value(u"MimeType"_s);
            for (const QString& type : types)
                if (declared.contains(type) && !removed.contains(name))
                    associations.append(name);
        }
    }
    // Defaults always come before associations, whichever list or type they came from.
    return defaults + associations;
}

} // namespace

QStringList TQKitMimeHandlers(const QString& mimeType)
{
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    // The requested name is kept even when the database does not know it, so an unknown type is
    // still looked up by its literal name.
    QStringList own{mimeType};
    if (type.isValid())
        own += QStringList{type.name()} + type.aliases();
    own.removeDuplicates();
    QStringList ranked = rankedEntries(own);
    if (type.isValid())
        for (const QString& parent : type.allAncestors())
            if (parent != u"application/octet-stream"_s)
                ranked += rankedEntries(QStringList{parent} + database.mimeTypeForName(parent).aliases());
    QStringList handlers;
    // An id keeps the position of its first occurrence. isUsable runs once for each new id and
    // reads that entry from disk again.
    for (const QString& id : ranked)
        if (!handlers.contains(id) && isUsable(id))
            handlers.append(id);
    return handlers;
}
