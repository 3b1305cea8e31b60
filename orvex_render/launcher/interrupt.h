#pragma once
// Ctrl+C reaching the main thread: the console's handler runs on a thread of its
// own and only raises this; the wait loop notices it within its one-second step.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvex {

class Interrupt {
public:
    void raise() {
        {
            const std::lock_guard lock{mutex_};
            raised_ = true;
        }
        wake_.notify_all();
    }
    // True when raised before the time ran out.
    bool wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock{mutex_};
        return wake_.wait_for(lock, timeout, [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool raised_ = false;
};

}  // namespace orvex
