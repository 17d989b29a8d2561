/*
 * Moves the file `from` to the name `path` asks for, and never replaces a file already there. When
 * that name is taken, it tries the same name with " (2)" up to " (100)" before the extension, each
 * fitted within the longest name a file system takes. A move across file systems becomes a copy to
 * a new file, and the source is removed afterwards. The answer is the path the file now has, or
 * empty when it could not be placed.
 */
#include "platform/tqkit/TQKitPackagePlacement.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/FileDescriptor.h"
#include "platform/system/NoReplaceRename.h"
#include "platform/tqkit/TQKitNameFilter.h"
#include "platform/tqkit/TQKitPaths.h"
#include "platform/tqkit/TQKitUtf8.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kLastNumber = 100;
// An "extension" longer than this is part of the name: cutting the stem would not make room.
constexpr size_t kLongestExtension = 32;

// `stem` + `mark` + `extension` within the longest name a file system takes.
std::string nameWithin(const std::string& stem, const std::string& mark, const std::string& extension)
{
    const size_t tail = mark.size() + extension.size();
    // For example, the mark " (12)" and ".flac" take 10 bytes, so the stem is cut to 245 bytes at
    // a character boundary. A tail of 255 bytes or more leaves no stem at all.
    const size_t room = tail < kTQKitNameMaxBytes ? kTQKitNameMaxBytes - tail : 0;
    return stem.substr(0, TQKitUtf8PrefixLength(stem, room)) + mark + extension;
}

enum class Move { Placed, Taken, Failed };

// Copies `from` to a new file `to` that the copy creates; a copy cut short is removed.
Move copyToNewFile(const fs::path& from, const fs::path& to)
{
    const sonvale::FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.isOpen())
        return Move::Failed;
    // O_EXCL makes an existing target report Taken instead of being written over.
    const sonvale::FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.isOpen())
        return errno == EEXIST ? Move::Taken : Move::Failed;
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n == 0)
            return Move::Placed;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || !sonvale::writeAllBytes(out.get(), std::string_view(buffer.data(), size_t(n)))) {
            ::unlink(to.c_str());
            return Move::Failed;
        }
    }
}

// Moves `from` to `to`, replacing nothing.
Move moveNoReplace(const fs::path& from, const fs::path& to)
{
    if (sonvale::renameNoReplace(from, to) == 0)
        return Move::Placed;
    if (errno != EXDEV)
        return errno == EEXIST ? Move::Taken : Move::Failed;
    const Move copied = copyToNewFile(from, to);
    // The source is removed only after a complete copy, so a failed copy leaves it where it was.
    if (copied == Move::Placed)
        ::unlink(from.c_str());
    return copied;
}

} // namespace

std::string TQKitPackagePlace(const std::string& from, const std::string& path)
{
    if (from.empty() || path.empty())
        return {};
    const std::string folder = TQKitPathFolder(path);
    TQKitPackageName name = TQKitPackageNameOf(path);
    // The long "extension" becomes part of the stem, so a mark like " (2)" goes after the whole
    // name.
    if (name.extension.size() > kLongestExtension)
        name = {name.stem + name.extension, ""};
    for (int number = 1; number <= kLastNumber; ++number) {
        const std::string mark = number == 1 ? "" : " (" + std::to_string(number) + ")";
        const std::string candidate = TQKitPathJoin(folder, nameWithin(name.stem, mark, name.extension), "");
        switch (moveNoReplace(from, candidate)) {
        case Move::Placed: return candidate;
        case Move::Taken: continue;
        // Any failure other than a taken name ends the search, since another number would not
        // help.
        case Move::Failed: return {};
        }
    }
    return {};
}
