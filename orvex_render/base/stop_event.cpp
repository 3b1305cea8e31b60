/*
 * Guards one flag with a mutex and wakes every waiter when it is set.
 */
#include "orvex_render/base/stop_event.h"

namespace orvex {

void StopEvent::set() {
    {
        const std::lock_guard lock{mutex_};
        set_ = true;
    }
    changed_.notify_all();
}

bool StopEvent::is_set() const {
    const std::lock_guard lock{mutex_};
    return set_;
}

bool StopEvent::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock{mutex_};
    // The predicate also catches an earlier set() and spurious wake-ups.
    return changed_.wait_for(lock, timeout, [this] { return set_; });
}

}  // namespace orvex
