#pragma once

#include <filesystem>

#include "platform/system/Status.h"

namespace sonvale::engine {

// A converter worker's private work folder, kept from one item to the next: made when an item
// first asks for it, emptied when the item ends, removed when the worker runs out of work. A
// folder made and removed for every item cost each item two changes to the folder every worker
// shares, with its lock, and on a disk that is told of freed blocks, a wait for the disk.
class WorkerFolder final {
public:
    WorkerFolder() = default;
    ~WorkerFolder();
    WorkerFolder(const WorkerFolder&) = delete;
    WorkerFolder& operator=(const WorkerFolder&) = delete;

    // The folder, made (again, when something removed it or put another file in its place).
    Status prepare(std::filesystem::path& folder);
    // Removes what the last item left in it.
    void empty();
    // Removes the folder itself; the next item makes a new one.
    void release();

private:
    std::filesystem::path path_;
};

} // namespace sonvale::engine
