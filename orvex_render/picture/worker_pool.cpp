#include "orvex_render/picture/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace orvex {
namespace {

// A PNG encode stops gaining from further threads at about eight.
constexpr int MAX_THREADS = 8;

}  // namespace

WorkerPool& WorkerPool::shared() {
    static WorkerPool* const pool = new WorkerPool(
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, MAX_THREADS) - 1);
    return *pool;
}

WorkerPool::WorkerPool(int threads) {
    for (; size_ < threads; ++size_) {
        try {
            std::thread([this] { serve(); }).detach();
        } catch (const std::system_error&) {
            break;
        }
    }
}

void WorkerPool::serve() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        Job& job = *queue_.front();
        if (--job.unstarted == 0) queue_.pop_front();
        ++job.running;
        lock.unlock();

        std::exception_ptr error;
        try {
            (*job.work)();
        } catch (...) {
            error = std::current_exception();
        }

        lock.lock();
        if (error && !job.error) job.error = error;
        // Notified under the lock: once it is released the job's owner may return, and
        // the job with it.
        if (--job.running == 0) job.finished.notify_all();
    }
}

void WorkerPool::run(int helpers, const std::function<void()>& work) {
    const int wanted = std::clamp(helpers, 0, size_);
    Job job(work, wanted);
    if (wanted > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(&job);
    }
    for (int i = 0; i < wanted; ++i) wake_.notify_one();

    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }

    std::unique_lock<std::mutex> lock(mutex_);
    if (job.unstarted > 0) {
        // The caller's own call has taken every item that was left (or failed, and the
        // encode with it), so helpers that have not started would find nothing to do.
        queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
        job.unstarted = 0;
    }
    job.finished.wait(lock, [&] { return job.running == 0; });
    if (!error) error = job.error;
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

}  // namespace orvex
