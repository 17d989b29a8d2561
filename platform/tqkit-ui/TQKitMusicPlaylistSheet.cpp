/*
 * Lets the user pick a playlist of the music library and turns its tracks into sources.
 * TQKitMusicImportPlaylist reads a playlist under the library mutex, keeps only regular files and
 * records each track id under the file's path text. TQKitMusicMakePasteboard packs such a result
 * for a drag, and TQKitMusicPasteboardTracks and TQKitMusicResolveTracks read it back where it is
 * dropped. TQKitMusicPlaylistSheetRun builds a dialog whose list is filled by a worker and shows a
 * track count for the current row. On close it passes the chosen playlist's import result, or an
 * empty one, to the completion.
 */
#include "platform/tqkit-ui/TQKitMusicPlaylistSheet.h"

#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitMainThread.h"
#include "platform/tqkit-ui/TQKitMusicApp.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "platform/tqkit/TQKitMusicLibrary.h"
#include "platform/tqkit/TQKitPaths.h"
#include "platform/tqkit/TQKitProgressTracker.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The playlists list: dragging a playlist carries its tracks in the library's drag type.
class PlaylistList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QStringList mimeTypes() const override
    {
        // Both types are filled by TQKitMusicMakePasteboard: the library's own data and the plain
        // file URLs.
        return {QString::fromLatin1(kTQKitMusicTracksMimeType), u"text/uri-list"_s};
    }
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        // Only the first selected item is dragged, and its playlist is read from the library at
        // drag time on the calling thread.
        return items.isEmpty() ? nullptr : TQKitMusicMakePasteboard(TQKitMusicImportPlaylist(items.first()->text()));
    }
};

// Adds `track` to `paths` and `trackIds` when its file exists and is not listed yet.
void addTrackFile(const TQKitMusicTrack& track, TQKitSources& paths, QVariantMap& trackIds)
{
    const TQKitFilePath file = TQKitFilePath::fromBytes(track.location);
    const QString path = file.text();
    // Skips tracks with no path text, tracks whose kind is not kTQKitPathFile, and repeats, so a
    // playlist that lists a file twice yields one source.
    if (path.isEmpty() || file.kind() != kTQKitPathFile || trackIds.contains(path))
        return;
    paths.append(TQKitSource::file(file));
    // The id is keyed by the path's source text, the key TQKitMusicMakePasteboard looks ids up by.
    trackIds.insert(path, QString::fromStdString(track.id));
}

} // namespace

TQKitMusicImportResult TQKitMusicImportPlaylist(const QString& name)
{
    std::optional<std::vector<TQKitMusicTrack>> tracks;
    {
        std::lock_guard lock(TQKitMusicLibraryMutex());
        // A playlist the library does not know gives no value, which below becomes an empty result
        // with only the name set.
        tracks = TQKitMusicPlaylistTracks(name.toStdString());
    }
    TQKitMusicImportResult result;
    result.playlistName = name;
    for (const TQKitMusicTrack& track : tracks.value_or(std::vector<TQKitMusicTrack>()))
        addTrackFile(track, result.paths, result.tracks);
    return result;
}

QMimeData* TQKitMusicMakePasteboard(const TQKitMusicImportResult& result)
{
    auto* data = new QMimeData;
    QJsonArray ids;
    QList<QUrl> urls;
    for (const TQKitSource& file : result.paths) {
        // Ids are written in the order of the paths, so the i-th id belongs to the i-th URL.
        ids.append(result.tracks.value(file.text()).toString());
        urls.append(file.path().url());
    }
    const QJsonObject object{{u"playlist"_s, result.playlistName}, {u"tracks"_s, ids}};
    // Compact JSON of the form {"playlist": name, "tracks": [ids]} goes under the library's type,
    // beside the file URLs; the caller owns the returned object.
    data->setData(QString::fromLatin1(kTQKitMusicTracksMimeType), QJsonDocument(object).toJson(QJsonDocument::Compact));
    data->setUrls(urls);
    return data;
}

QVariantMap TQKitMusicPasteboardTracks(const QMimeData* pasteboard)
{
    const QString type = QString::fromLatin1(kTQKitMusicTracksMimeType);
    // Data in the library's type is ignored while there is no library to resolve its ids against.
    if (!pasteboard || !pasteboard->hasFormat(type) || !TQKitMusicAvailable())
        return {};
    const QJsonObject object = QJsonDocument::fromJson(pasteboard->data(type)).object();
    QStringList ids;
    for (const QJsonValue& id : object.value(u"tracks"_s).toArray()) {
        // Non-string and empty ids are dropped; when none remain, an empty map comes back.
        if (id.isString() && !id.toString().isEmpty())
            ids.append(id.toString());
    }
    if (ids.isEmpty())
        return {};
    return {{u"playlist"_s, object.value(u"playlist"_s).toString()}, {u"tracks"_s, ids}};
}

QString TQKitMusicPasteboardPlaylistName(const QVariantMap& tracks)
{
    const QVariant name = tracks.value(u"playlist"_s);
    // Only a string value counts; a missing key gives an empty name.
    return name.typeId() == QMetaType::QString ? name.toString() : QString();
}

TQKitSources TQKitMusicResolveTracks(TQKitProgressTracker& tracker, const QVariantMap& tracks,
                                    QVariantMap& trackSearchDict)
{
    std::vector<std::string> ids;
    for (const QString& id : tracks.value(u"tracks"_s).toStringList())
        ids.push_back(id.toStdString());
    std::vector<TQKitMusicTrack> found;
    {
        std::lock_guard lock(TQKitMusicLibraryMutex());
        found = TQKitMusicTracksWithIds(ids);
    }
    TQKitSources paths;
    // The output map is emptied first, so it holds only this call's tracks.
    trackSearchDict.clear();
    for (size_t i = 0; i < found.size(); ++i) {
        // A stop empties both results, so the caller never receives a partial list.
        if (tracker.IsStopped()) {
            trackSearchDict.clear();
            return {};
        }
        addTrackFile(found[i], paths, trackSearchDict);
        // Progress is the share of tracks looked at, kept or not: 3 of 4 gives 0.75.
        tracker.setProgress(static_cast<double>(i + 1) / static_cast<double>(found.size()));
    }
    return paths;
}

void TQKitMusicPlaylistSheetRun(QWidget* window, const TQKitMusicPlaylistSheetDescription& description,
                                std::function<void(const TQKitMusicImportResult&)> completion)
{
    auto* sheet = new QDialog(window);
    sheet->setObjectName(u"musicPlaylistSheet"_s);
    sheet->setWindowTitle(u"Import from %1"_s.arg(TQKitMusicAppName()));
    // The dialog deletes itself once closed, so nothing else frees it after open().
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    auto* message = new QLabel(description.message, sheet);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* playlists = new PlaylistList(sheet);
    playlists->setObjectName(u"playlists"_s);
    playlists->setDragEnabled(true);
    playlists->setDragDropMode(QAbstractItemView::DragOnly);
    playlists->setMinimumSize(340, 180);
    layout->addWidget(playlists);
    auto* tracks = new QLabel(u"Reading the %1 library..."_s.arg(TQKitMusicAppName()), sheet);
    tracks->setObjectName(u"trackCount"_s);
    tracks->setWordWrap(true);
    layout->addWidget(tracks);
    if (description.accessoryView) {
        layout->addWidget(description.accessoryView);
    }
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* go = buttons->addButton(u"&Continue"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"C&ancel"_s, QDialogButtonBox::RejectRole);
    go->setDefault(true);
    // Continue stays disabled until a playlist is current.
    go->setEnabled(false);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);

    // The library is read on a worker: a large one takes seconds, and the player may rewrite it
    // while the sheet is open.
    const auto refresh = [playlists, tracks, go] {
        // Runs on every change of the current row; with no row it only disables Continue. The
        // count label is cleared at once and filled when the worker answers.
        QListWidgetItem* item = playlists->currentItem();
        go->setEnabled(item != nullptr);
        if (!item)
            return;
        tracks->clear();
        const QString name = item->text();
        // Each change reads the playlist afresh on a worker, and the answer is dropped if the
        // label has gone.
        QThreadPool::globalInstance()->start([name, guard = QPointer<QObject>(tracks), tracks, playlists] {
            const int count = static_cast<int>(TQKitMusicImportPlaylist(name).paths.size());
            TQKitPerformOnMainThreadWhileAlive(guard, [tracks, playlists, name, count] {
                // An answer for a row that is no longer current is dropped, so moving quickly
                // through the list never shows the count of another playlist.
                if (playlists->currentItem() && playlists->currentItem()->text() == name)
                    tracks->setText(count == 1 ? u"1 track"_s : u"%1 tracks"_s.arg(count));
            });
        });
    };
    QObject::connect(playlists, &QListWidget::currentItemChanged, sheet, refresh);
    QObject::connect(playlists, &QListWidget::itemDoubleClicked, sheet, &QDialog::accept);
    // The list is the context, so the callback is dropped once the sheet is gone. An empty problem
    // clears the "Reading" text.
    TQKitMusicPlaylistNamesLoad(playlists, [playlists, tracks](const QStringList& names, const QString& problem) {
        tracks->setText(problem);
        if (!problem.isEmpty())
            tracks->window()->adjustSize(); // the wrapped lines need room below the list
        playlists->addItems(names);
        // Selecting row 0 emits currentItemChanged, which runs refresh for the first playlist.
        if (playlists->count() > 0)
            playlists->setCurrentRow(0);
    });

    QObject::connect(sheet, &QDialog::finished, sheet, [playlists, completion](int result) {
        // Cancel, or accept with no current row, calls completion with an empty result.
        if (result != QDialog::Accepted || !playlists->currentItem()) {
            if (completion)
                completion({});
            return;
        }
        // The name is read on the main thread before the dialog is deleted; the import itself runs
        // on a worker.
        QThreadPool::globalInstance()->start([name = playlists->currentItem()->text(), completion] {
            TQKitMusicImportResult chosen = TQKitMusicImportPlaylist(name);
            // The result comes back through the application object, so completion runs on the main
            // thread even after the sheet and its window have gone.
            QMetaObject::invokeMethod(qApp, [chosen = std::move(chosen), completion] {
                if (completion)
                    completion(chosen);
            }, Qt::QueuedConnection);
        });
    });
    // When the window's sheet holder refuses the sheet, the sheet is deleted here and completion
    // is never called.
    if (!TQKitWindowSheet::of(window)->attach(sheet)) {
        delete sheet;
        return;
    }
    // open() returns at once; the outcome arrives only through finished.
    sheet->open();
}
