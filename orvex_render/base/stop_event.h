#pragma once
// A manual-reset event: once set it stays set, and every wait on it ends.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvex {

class StopEvent {
public:
    void set();
    bool is_set() const;
    // Waits at most `timeout`, less when the event is set meanwhile; true when it is set.
    bool wait_for(std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace orvex
