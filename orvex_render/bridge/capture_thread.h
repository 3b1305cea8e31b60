#pragma once
// The bridge's recaptures run here, on a thread of their own, one at a time: a
// capture takes seconds, and the serving thread meanwhile goes on answering from the
// slot.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orvex {

// What one capture gave: the recapture body that answers every request it serves,
// or, when it threw, the failure's text.
struct CaptureDone {
    std::optional<std::string> body;
    std::string failure;
};

class CaptureThread {
public:
    // run: one recapture, giving its body; it may throw. done: called on the capture
    // thread once a capture has ended, to wake whoever waits for it.
    CaptureThread(std::function<std::string()> run, std::function<void()> done);
    // Lets a capture in hand end, then ends the thread.
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // Begins one capture; only while none is running.
    void start();
    // From start() until take() has given its result.
    bool running() const;
    // The result once the capture has ended; std::nullopt before.
    std::optional<CaptureDone> take();

private:
    void work();

    std::function<std::string()> run_;
    std::function<void()> done_;
    mutable std::mutex mutex_;
    std::condition_variable asked_;
    bool wanted_ = false;   // started, not yet picked up by the thread
    bool running_ = false;  // started, result not yet taken
    bool quitting_ = false;
    std::optional<CaptureDone> result_;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace orvex
