#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/BatchSettings.h"
#include "engine/ItemOrigin.h"
#include "engine/LeftOutFile.h"
#include "engine/TQKitConversionListItem.h"

namespace sonvale::lists {
struct CueSheet;
}

namespace sonvale::engine {

// One item to be: a file to convert or copy, or a remote address to download and convert.
struct SourceEntry {
    std::string path;
    std::string root; // the folder it was found in, as the user gave it; empty for a single file
    uint32_t flags = 0;
    TQKitConversionListItem::Kind kind = TQKitConversionListItem::Kind::Convert;
    ItemOrigin origin;

    // Tells entries apart: the tracks of one image share its path.
    std::string key() const { return path + '\n' + origin.fileName; }
};

// Turns the sources a user gave (files, folders, http and https addresses) into items, following
// the accept and copy rules of the batch. A file in a folder is taken for conversion when its
// extension, or where that does not say its content, shows audio or video; with the batch's
// "accept non-media files" also when its content is of no kind known at all, or shows audio under
// another extension. A folder's file that is neither taken, copied nor followed is left out, and
// named with the reason (leftOut()). Folders are walked recursively in name order; hidden
// files, symbolic links to folders and the batch's destination folder (which holds this and earlier
// batches' results when it lies inside a source folder, as the default one does in ~/Music) are
// left out, and a folder that cannot be read becomes an item that fails with the reason. A named
// pipe, device or socket, given or named by a list, becomes an item that fails at once: reading one
// could block for ever. Runs on the caller's thread.
//
// A source that stands for several items expands: a CUE sheet into the tracks of its images (which
// are then not converted whole), a source playlist or link file into its entries, resolved against
// its folder (always when it is named on its own, from a folder when the batch accepts its kind);
// an entry that cannot be used becomes an item that fails with the reason.
class SourceScanner final {
public:
    // Asked for every file that would be converted; false leaves it out.
    using AcceptFile = std::function<bool(const std::string& path)>;

    // More distinct items than this fail the whole batch, in words: a tree of millions of files
    // must not take the process's memory. A file met more than once (named by several lists, or
    // by a list and in a folder) counts once.
    static constexpr size_t kMaxItems = 250'000;

    // `found` is told of every file found in a folder (to show that the scan goes on).
    SourceScanner(const BatchSettings& settings, AcceptFile accept, std::function<bool()> stopped,
                  std::function<void()> found = nullptr, size_t maxItems = kMaxItems);

    std::vector<SourceEntry> scan(const std::vector<std::string>& sources) const;
    // The files of folders the last scan left out, in the order it met them.
    const std::vector<LeftOutFile>& leftOut() const { return leftOut_; }

    static bool isRemote(const std::string& source);
    // A file:// address as the local path it names; any other source as it is.
    static std::string localSource(const std::string& source);
    static bool isMediaFile(const std::string& path);
    static bool isImageOrText(const std::string& path);

private:
    std::vector<SourceEntry> scanAll(const std::vector<std::string>& sources) const;
    void addFolder(const std::string& folder, std::vector<SourceEntry>& out) const;
    bool isDestination(const std::filesystem::path& folder) const;
    void entriesForFile(const std::string& path, const std::string& root, uint32_t flags,
                        std::vector<SourceEntry>& out) const;
    void addTracks(const std::string& sheetPath, const lists::CueSheet& sheet, const std::string& root,
                   uint32_t flags, std::vector<SourceEntry>& out) const;
    void addPlaylist(const std::string& path, uint32_t flags, std::vector<SourceEntry>& out) const;
    bool isAcceptedList(const std::string& path, const std::string& root) const;
    // Why a folder's file is not converted; nothing when it is.
    std::optional<LeftOutFile> leftOutFile(const std::string& path, const std::string& root) const;
    // Whether the scan ends here: stopped, or past the bound on distinct items (which it then
    // remembers). `walkedFiles` counts the files a folder walk found that `out` does not hold yet.
    bool shouldEnd(const std::vector<SourceEntry>& out, size_t walkedFiles = 0) const;
    // Whether an entry of this key is among those counted.
    bool counted(const std::string& key) const;

    const BatchSettings& settings_;
    AcceptFile accept_;
    std::function<bool()> stopped_;
    std::function<void()> found_;
    size_t maxItems_;
    mutable bool tooMany_ = false;
    // The hashes of the keys of the entries counted so far (the first `countedEntries_` of the
    // scan's entries): the distinct items. Hashes take a tenth of the keys' memory; two keys that
    // share one would only let the batch grow by one item past the bound.
    mutable std::unordered_set<size_t> countedKeys_;
    mutable size_t countedEntries_ = 0;
    mutable std::vector<LeftOutFile> leftOut_;
    // Set while a list's entries are added: lists met then (named by it, or in a folder it names)
    // are not followed, so no list can lead back to itself.
    mutable bool insideList_ = false;
};

} // namespace sonvale::engine
