/*
 * Records, under one mutex, what a conversion list's engine callback reports, and answers its
 * questions. The constructor registers the static callback with this object as context, and the
 * destructor removes it. The callback counts each type, stores state values and wakes
 * waitFinished, which waits until Finished appears among the states or the limit passes. The
 * getters return copies taken under the lock.
 */
#include "tests/engine/ListWatcher.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/ThreadStacks.h"

namespace sonvale::test {

ListWatcher::ListWatcher(TQKitConversionList* list) : list_(list)
{
    TQKitConversionListSetCallback(list_, &ListWatcher::callback, this);
}

ListWatcher::~ListWatcher()
{
    TQKitConversionListSetCallback(list_, nullptr, nullptr);
}

int ListWatcher::callback(uint32_t type, void* data, void* context)
{
    auto* self = static_cast<ListWatcher*>(context);
    {
        std::lock_guard lock(self->mutex_);
        // A type's first report inserts zero and then increments it to 1.
        ++self->counts_[type];
        if (type == 15)
            self->titles_.push_back(*static_cast<TQKitTitleRecord*>(data));
    }
    // The progress, accept and tags hooks run outside the lock, so a hook may call the getters
    // without deadlocking.
    switch (type) {
    case 0:
        if (self->progress)
            self->progress(*static_cast<double*>(data));
        return 1;
    case 1: {
        const std::string name = static_cast<const char*>(data);
        {
            std::lock_guard lock(self->mutex_);
            self->asked_.push_back(name);
        }
        // With no accept hook set, every file is accepted; otherwise the hook's bool becomes 1 or
        // 0.
        return !self->accept || self->accept(name) ? 1 : 0;
    }
    case 2:
    case 3: {
        std::lock_guard lock(self->mutex_);
        self->states_.push_back(*static_cast<int32_t*>(data));
        self->changed_.notify_all();
        return 1;
    }
    case 16:
    case 17:
        if (self->tags)
            self->tags(type, *static_cast<TQKitTagList*>(data));
        return 1;
    default:
        return 1;
    }
}

std::vector<int32_t> ListWatcher::states() const
{
    std::lock_guard lock(mutex_);
    return states_;
}

std::vector<std::string> ListWatcher::askedToAccept() const
{
    std::lock_guard lock(mutex_);
    return asked_;
}

int ListWatcher::count(uint32_t type) const
{
    std::lock_guard lock(mutex_);
    auto it = counts_.find(type);
    // A type never reported counts 0 without being inserted.
    return it == counts_.end() ? 0 : it->second;
}

std::vector<TQKitTitleRecord> ListWatcher::titles() const
{
    std::lock_guard lock(mutex_);
    return titles_;
}

bool ListWatcher::waitFinished(std::chrono::seconds limit)
{
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting too, so a Finished state that arrived earlier
    // returns at once.
    const bool finished = changed_.wait_for(lock, limit, [&] {
        return std::find(states_.begin(), states_.end(), TQKitConversionList::Finished) != states_.end();
    });
    if (!finished)
        std::fprintf(stderr, "The batch did not finish; where each thread stands:\n%s\n",
                     threadStacksOfThisProcess().c_str());
    return finished;
}

} // namespace sonvale::test
