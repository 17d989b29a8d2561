/*
 * Moves a finished result into place under one of three overwrite policies, naming every target
 * relative to the open `folder` descriptor. `commit` handles policy 1 by dropping the temporary
 * when the name already exists. Policy 0 renames over the existing file, unless that file is the
 * source; any existing file is first moved to a "(backup)" name when asked. Every other case
 * claims the wanted name with a no-replace rename and falls back to `renameToFreeName`, which
 * walks through numbered names until one is free.
 */
#include "engine/ResultCommitter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/ErrnoWords.h"
#include "platform/system/NoReplaceRename.h"
#include "platform/system/Utf16.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;

// Whether `name` in `folder` is there (a link counts by what it points to, as fs::exists does).
bool existsIn(int folder, const fs::path& name, struct stat* st = nullptr)
{
    struct stat own {};
    // Flag 0 follows symbolic links; `own` takes the result when the caller wants none.
    return ::fstatat(folder, name.c_str(), st ? st : &own, 0) == 0;
}

// Whether `name` in `folder` is the file `source`.
bool isSource(int folder, const fs::path& name, const fs::path& source)
{
    struct stat a {}, b {};
    // Matching device and inode means any other name for the source, such as a hard or symbolic
    // link, also counts as the source.
    return existsIn(folder, name, &a) && ::stat(source.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Status moveFailure()
{
    return Status::failure(std::string("cannot move the result into place (") + errnoInWords(errno) + ")");
}

// "<stem> (n).<ext>", or with a label "<stem> (backup).<ext>", "<stem> (backup 2).<ext>", ...
fs::path numbered(const fs::path& wanted, const std::string& label, int n)
{
    // Example: wanted "/m/a.flac", label "backup", n=2 gives "/m/a (backup 2).flac"; an empty
    // label with n=3 gives "/m/a (3).flac".
    const std::string mark = label.empty() ? std::to_string(n) : n == 1 ? label : label + " " + std::to_string(n);
    return wanted.parent_path() / (wanted.stem().string() + " (" + mark + ")" + wanted.extension().string());
}

} // namespace

bool ResultCommitter::folderTakesName(const fs::path& wanted)
{
    const std::string name = wanted.filename().string();
    if (isValidUtf8(name))
        return true;
    const fs::path probe = wanted.parent_path() / ("." + name + ".probe");
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }
    // Only an encoding refusal reports false. Any other failure, such as EEXIST from a leftover
    // probe or EACCES, counts as the name being taken.
    return errno != EILSEQ && errno != EINVAL;
}

bool ResultCommitter::wouldSkip(const fs::path& wanted, int policy)
{
    std::error_code ec;
    return policy == 1 && fs::exists(wanted, ec);
}

Status ResultCommitter::renameToFreeName(int fromFolder, const fs::path& from, int folder, const fs::path& wanted,
                                         const std::string& label, fs::path& written)
{
    for (int n = 1; n < 10000; ++n) {
        const fs::path candidate = numbered(wanted, label, n);
        if (renameNoReplaceAt(fromFolder, from, folder, candidate.filename()) == 0) {
            written = candidate;
            return Status::success();
        }
        // EEXIST moves on to the next number. Any other error stops the loop, so a broken folder
        // never spins through all 9999 tries.
        if (errno != EEXIST)
            return moveFailure();
    }
    return Status::failure("no free name for the result");
}

Status ResultCommitter::commit(const fs::path& temporary, int folder, const fs::path& wanted, const fs::path& source,
                               int policy, bool backup, fs::path& written, Outcome& outcome)
{
    outcome = Outcome::Written;
    const fs::path name = wanted.filename();
    // Checked again at commit time, against `folder`, so a file that appeared while converting is
    // still left alone.
    if (policy == 1 && existsIn(folder, name)) {
        std::error_code ec;
        fs::remove(temporary, ec);
        outcome = Outcome::SkippedExisting;
        return Status::success();
    }
    if (policy == 0 && !isSource(folder, name, source)) {
        if (backup && existsIn(folder, name)) {
            fs::path kept;
            // A failed backup returns before the rename below, so the existing file is never
            // overwritten without its copy.
            if (Status s = renameToFreeName(folder, name, folder, wanted, "backup", kept); !s)
                return s;
        }
        if (::renameat(AT_FDCWD, temporary.c_str(), folder, name.c_str()) != 0)
            return moveFailure();
        written = wanted;
        return Status::success();
    }
    // Reached by policy 2, by policy 0 when the target is the source, and by policy 1 when nothing
    // was there.
    if (renameNoReplaceAt(AT_FDCWD, temporary, folder, name) == 0) {
        written = wanted;
        return Status::success();
    }
    if (errno != EEXIST)
        return moveFailure();
    return renameToFreeName(AT_FDCWD, temporary, folder, wanted, {}, written);
}

} // namespace sonvale::engine
