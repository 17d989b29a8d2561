#pragma once

#include <filesystem>
#include <string>

#include "platform/system/Status.h"

namespace sonvale::engine {

// Moves a finished result from its temporary name to its place, under the overwrite policy:
// 0 replaces an existing file (keeping it as a backup when asked), 1 leaves an existing file and
// drops the result, 2 picks a free name "<name> (1).<ext>", "(2)", ... A source is never replaced
// by its own result: that case takes a new name too. Names are claimed without replacing (a
// no-replace rename, or where the file system refuses one a hard link, or a checked rename under a
// lock), so items that finish at once never take each other's names. Every name in the result's
// folder is taken relative to `folder`, that folder opened when it was checked: a folder swapped for
// a link since then cannot send the result where the link points.
class ResultCommitter final {
public:
    enum class Outcome { Written, SkippedExisting };

    static Status commit(const std::filesystem::path& temporary, int folder, const std::filesystem::path& wanted,
                         const std::filesystem::path& source, int policy, bool backup,
                         std::filesystem::path& written, Outcome& outcome);

    // Whether a result at `wanted` would be skipped under policy 1 (checked before converting).
    static bool wouldSkip(const std::filesystem::path& wanted, int policy);

    // Whether the file system of `wanted`'s folder takes its name. Names of UTF-8 text are taken;
    // FAT, exFAT, NTFS and SMB shares refuse other bytes, which a probe file finds out.
    static bool folderTakesName(const std::filesystem::path& wanted);

private:
    // Moves `from` (relative to `fromFolder`) into `folder` under the first free numbered name.
    static Status renameToFreeName(int fromFolder, const std::filesystem::path& from, int folder,
                                   const std::filesystem::path& wanted, const std::string& label,
                                   std::filesystem::path& written);
};

} // namespace sonvale::engine
