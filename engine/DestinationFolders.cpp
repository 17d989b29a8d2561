/*
 * Makes the folders down to a result's folder so that nothing below the chosen root is reached
 * through a link. `create_directories` makes the root itself and follows links there. The target
 * is then checked lexically to lie inside the root. From a descriptor of the open root, each
 * further name is created and opened relative to the folder opened just before it, with
 * `O_NOFOLLOW`. `refusal` explains a failed step, and the last descriptor is handed to the caller.
 */
#include "engine/DestinationFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/ErrnoWords.h"
#include "platform/system/FileDescriptor.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;

// Why the name `part` in the folder `at` could not be opened as a folder.
Status refusal(int at, const fs::path& part, const fs::path& reached, int error)
{
    // Inspecting the name itself without following it tells a link apart from other failures, so
    // the item fails with the link message instead of the open's error code.
    struct stat st {};
    if (::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return Status::failure("the folder \"" + reached.string() +
                               "\" in the destination is a link to another place, and nothing is written through it");
    return Status::failure("cannot create the folder \"" + reached.string() + "\" (" + errnoInWords(error) + ")");
}

} // namespace

Status DestinationFolders::make(const fs::path& root, const fs::path& folder, FileDescriptor* opened)
{
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec)
        return Status::failure("cannot create the destination folder (" + errnoInWords(ec.value()) + ")");
    // A `folder` equal to `root` gives ".", which passes and is skipped in the loop. One
    // elsewhere, such as "/other" against root "/out", gives "../other" and is refused. The result
    // is empty when the two cannot be related at all.
    const fs::path relative = folder.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
        return Status::failure("the folder \"" + folder.string() + "\" is outside the destination");
    FileDescriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.isOpen())
        return Status::failure("cannot open the destination folder (" + errnoInWords(errno) + ")");
    fs::path reached = root;
    for (const fs::path& part : relative) {
        if (part == "." || part.empty())
            continue;
        reached /= part;
        // An existing name is accepted here; whether it is a real folder is decided by the
        // `openat` that follows.
        if (::mkdirat(current.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
            return Status::failure("cannot create the folder \"" + reached.string() + "\" (" + errnoInWords(errno) + ")");
        FileDescriptor next(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen())
            return refusal(current.get(), part, reached, errno);
        // Each name is looked up under the folder just checked, never by the whole path. Moving
        // the descriptor in closes the parent's.
        current = std::move(next);
    }
    if (opened)
        *opened = std::move(current);
    return Status::success();
}

} // namespace sonvale::engine
