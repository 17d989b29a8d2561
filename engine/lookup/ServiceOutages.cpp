/*
 * Remembers, per service, how many requests failed in a row and the latest failure text, and, per
 * address, the failure of an answer that could not be read; note() records each outcome and
 * refusal() answers from both, under one mutex.
 */
#include "engine/lookup/ServiceOutages.h"

namespace sonvale::engine::lookup {

std::string ServiceOutages::refusal(const std::string& service, const std::string& url) const
{
    std::lock_guard lock(mutex_);
    if (const auto found = unreadable_.find(url); found != unreadable_.end())
        return found->second;
    const auto found = services_.find(service);
    if (found == services_.end() || found->second.failuresInARow < kFailuresInARow)
        return {};
    return found->second.lastFailure;
}

void ServiceOutages::note(const std::string& service, const std::string& url, const std::string& failure,
                          bool unreadable)
{
    std::lock_guard lock(mutex_);
    Service& state = services_[service];
    if (failure.empty()) {
        // A success ends the run of failures but leaves unreadable addresses refused.
        state.failuresInARow = 0;
        return;
    }
    ++state.failuresInARow;
    state.lastFailure = failure;
    if (unreadable)
        unreadable_[url] = failure;
}

} // namespace sonvale::engine::lookup
