/*
 * Passes one capture at a time between two threads through flags and a result guarded by one
 * mutex. start() sets wanted_, work() clears it and calls run_ unlocked, then stores the result
 * and calls done_; take() hands the result over and clears running_.
 */
#include "orvex_render/bridge/capture_thread.h"

#include <exception>
#include <utility>

namespace orvex {

CaptureThread::CaptureThread(std::function<std::string()> run, std::function<void()> done)
    : run_{std::move(run)}, done_{std::move(done)}, thread_{[this] { work(); }} {}

CaptureThread::~CaptureThread() {
    {
        const std::lock_guard lock{mutex_};
        quitting_ = true;
    }
    asked_.notify_all();
    thread_.join();
}

void CaptureThread::start() {
    {
        const std::lock_guard lock{mutex_};
        wanted_ = true;
        running_ = true;
    }
    asked_.notify_all();
}

bool CaptureThread::running() const {
    const std::lock_guard lock{mutex_};
    return running_;
}

std::optional<CaptureDone> CaptureThread::take() {
    const std::lock_guard lock{mutex_};
    std::optional<CaptureDone> result = std::exchange(result_, std::nullopt);
    if (result) running_ = false;
    return result;
}

void CaptureThread::work() {
    std::unique_lock lock{mutex_};
    for (;;) {
        // A capture asked for before the end still runs: its requests are in hand.
        asked_.wait(lock, [this] { return wanted_ || quitting_; });
        if (!wanted_) return;
        wanted_ = false;
        lock.unlock();
        CaptureDone done;
        try {
            // An exception leaving the thread's function would terminate the program, so each one
            // becomes text in the result.
            done.body = run_();
        } catch (const std::exception& e) {
            done.failure = e.what();
        } catch (...) {
            done.failure = "unknown error";
        }
        lock.lock();
        result_ = std::move(done);
        lock.unlock();
        // Called unlocked and after the result is stored, so whoever it wakes can call take() at
        // once and find it.
        done_();
        lock.lock();
    }
}

}  // namespace orvex
