#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/TQKitConversionList.h"
#include "tests/engine/ListWatcher.h"

namespace sonvale::engine {

// Records the list's done bytes, as the window's progress line reads them, at every list progress
// report the watcher sees.
class DoneBytesLog final {
public:
    DoneBytesLog(test::ListWatcher& watcher, TQKitConversionList* list)
    {
        watcher.progress = [this, list](double) {
            std::lock_guard lock(mutex_);
            seen_.push_back(TQKitConversionListDoneBytes(list));
        };
    }
    std::vector<uint64_t> seen() const
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<uint64_t> seen_;
};

} // namespace sonvale::engine
