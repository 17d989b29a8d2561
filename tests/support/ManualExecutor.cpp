/*
 * Queues closures under a mutex and runs them, in the order they were posted, only when
 * runPending() is called.
 */
#include "tests/support/ManualExecutor.h"

namespace sonvale {

void ManualExecutor::post(std::function<void()> task)
{
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

size_t ManualExecutor::runPending()
{
    size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty())
                return ran;
            // Taken out and run with the lock released so that a task may post more. Those join
            // the same loop, and runPending() returns only once the queue is empty.
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

size_t ManualExecutor::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

bool ManualExecutor::isCurrentThread() const
{
    return std::this_thread::get_id() == owner_;
}

} // namespace sonvale
