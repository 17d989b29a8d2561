/*
 * Plans a result's path by lexical path operations only. `rootFor` picks the source's own folder
 * or the destination. `folderFor` adds a subfolder name or the replicated source folders.
 * `pathFor` then adds the folders rendered from the folder pattern, a stem and the extension.
 * Every component passes through `safeName` or `safeNameKeepingBytes`. A final component-wise
 * check against the folder from `folderFor` refuses any path that would leave it.
 */
#include "engine/DestinationPlanner.h"

#include "engine/SourceScanner.h"
#include "platform/system/Url.h"
#include "platform/tqkit/TQKitNameFilter.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxNameBytes = 240;

// Each component of a relative path (a rendered folder pattern, a replicated folder) made safe.
fs::path safeRelative(const fs::path& relative)
{
    fs::path out;
    // Dropping the root component turns an absolute rendered path into one relative to the folder
    // it is appended to.
    for (const auto& part : relative)
        if (!part.empty() && part != "/")
            out /= DestinationPlanner::safeName(part.string());
    return out;
}

// `folder` in its plain form: no ".", "..", doubled or trailing separators ("/out//" is "/out").
fs::path plainFolder(const fs::path& folder)
{
    fs::path plain = folder.lexically_normal();
    // "/out/" normalizes with an empty file name and becomes "/out". "/" has no relative path and
    // stays as it is.
    if (plain.has_relative_path() && !plain.has_filename())
        plain = plain.parent_path();
    return plain;
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    const fs::path f = plainFolder(folder);
    const fs::path p = path.lexically_normal();
    auto pi = p.begin();
    // The check goes by whole components, so "/outside/a" is not inside "/out", though a string
    // prefix test would say it is.
    for (const fs::path& part : f) {
        if (pi == p.end() || *pi != part)
            return false;
        ++pi;
    }
    // At least one component must follow the folder's, so the folder itself does not count as
    // inside it.
    return pi != p.end();
}

} // namespace

DestinationPlanner::DestinationPlanner(const BatchSettings& settings, PatternRenderer renderer)
    : settings_(settings), renderer_(std::move(renderer))
{
}

std::string DestinationPlanner::safeName(const std::string& name)
{
    const std::string safe = TQKitNameFilter(name, 0, kMaxNameBytes);
    return safe.empty() ? "Untitled" : safe;
}

std::string DestinationPlanner::safeNameKeepingBytes(const std::string& name)
{
    const std::string safe = TQKitNameFilterKeepingBytes(name, kMaxNameBytes);
    return safe.empty() ? "Untitled" : safe;
}

fs::path DestinationPlanner::portable(const fs::path& path)
{
    return path.parent_path() / safeName(path.filename().string());
}

bool DestinationPlanner::besideSource(const Request& request) const
{
    return settings_.asSourceFolder && !SourceScanner::isRemote(request.sourcePath);
}

Status DestinationPlanner::rootFor(const Request& request, fs::path& root) const
{
    // A remote source has no local folder, so it falls back to the destination even when results
    // are to go beside their sources.
    root = besideSource(request) ? fs::path(request.sourcePath).parent_path() : plainFolder(settings_.destinationFolder);
    return root.empty() ? Status::failure("no destination folder") : Status::success();
}

Status DestinationPlanner::folderFor(const Request& request, fs::path& folder) const
{
    if (Status s = rootFor(request, folder); !s)
        return s;
    if (besideSource(request))
        return Status::success();
    if (!settings_.subfolderName.empty())
        folder /= safeName(settings_.subfolderName);
    else if (settings_.replicateFolders && !request.sourceRoot.empty()) {
        const fs::path root = fs::path(request.sourceRoot).lexically_normal();
        // The relative path is taken from the parent of `sourceRoot`, so the chosen folder's own
        // name is kept. Source root "/music/Rock" and source "/music/Rock/A/x.flac" give "Rock/A".
        const fs::path relative = fs::path(request.sourcePath).parent_path().lexically_relative(root.parent_path());
        folder /= safeRelative(relative);
    }
    return Status::success();
}

std::optional<std::string> DestinationPlanner::renderedStem(const Request& request) const
{
    if (!settings_.renameFiles || !renderer_ || settings_.fileNamePattern.empty())
        return std::nullopt;
    // `false` asks the renderer for a single file name rather than folders.
    std::string rendered = renderer_(settings_.fileNamePattern, request.tags, false);
    if (rendered.empty())
        return std::nullopt;
    return rendered;
}

std::string DestinationPlanner::ownStem(const Request& request) const
{
    const std::string name = !request.fileName.empty()                      ? request.fileName
                             : SourceScanner::isRemote(request.sourcePath) ? urlFileName(request.sourcePath)
                                                                           : fs::path(request.sourcePath).filename().string();
    const auto dot = name.find_last_of('.');
    // A leading dot alone is not treated as an extension: ".hidden" stays whole, while "a.b.flac"
    // gives "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

Status DestinationPlanner::pathFor(const Request& request, fs::path& path) const
{
    fs::path folder;
    if (Status s = folderFor(request, folder); !s)
        return s;
    // The folder is captured before the organized folders are added, so the final check bounds the
    // whole path, tag-rendered parts included.
    const fs::path destination = folder;
    if (settings_.organizeFolders && renderer_ && !settings_.folderPattern.empty())
        folder /= safeRelative(renderer_(settings_.folderPattern, request.tags, true));
    std::string extension = request.extension;
    if (extension.empty()) {
        // The source's extension keeps its dot, which is erased so that both cases are handled
        // alike below.
        extension = fs::path(request.sourcePath).extension().string();
        if (!extension.empty())
            extension.erase(0, 1);
    }
    // A rendered pattern may hold separators: they become subfolders, made safe too. A name of the
    // item's own (the source's, a CUE track's title) is one name, whatever it holds.
    if (const auto rendered = renderedStem(request))
        path = folder / safeRelative(*rendered);
    else
        path = folder / safeNameKeepingBytes(ownStem(request));
    // Appending with `+=` extends the file name itself instead of adding a path component.
    path += extension.empty() ? std::string() : "." + safeName(extension);
    if (!isInside(path, destination))
        return Status::failure("the result's path would leave the destination folder");
    return Status::success();
}

} // namespace sonvale::engine
