/*
 * Keeps one work folder path per worker: WorkFolders makes it at the first prepare, empties it
 * between items and removes it on release or destruction.
 */
#include "engine/WorkerFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/WorkFolders.h"

namespace sonvale::engine {
namespace {

bool isOwnFolder(const std::filesystem::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

WorkerFolder::~WorkerFolder() { release(); }

Status WorkerFolder::prepare(std::filesystem::path& folder)
{
    // lstat, so a link put in the folder's place, or a folder of another owner, is not reused and
    // a new folder is made instead.
    if (path_.empty() || !isOwnFolder(path_)) {
        path_.clear();
        if (Status s = WorkFolders::create(path_); !s)
            return s;
    }
    folder = path_;
    return Status::success();
}

void WorkerFolder::empty()
{
    if (!path_.empty())
        WorkFolders::empty(path_);
}

void WorkerFolder::release()
{
    if (!path_.empty())
        WorkFolders::remove(path_);
    path_.clear();
}

} // namespace sonvale::engine
