#pragma once
// A few threads that lend a hand to work the calling thread has split into items.
// One pool serves the whole process: it is made on first use and never destroyed, and
// its threads are detached, so it never holds up the end of the process and nothing a
// thread touches is torn down under it.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace orvex {

class WorkerPool {
public:
    static WorkerPool& shared();

    // Threads beyond the caller's; fewer than asked for when the system refused some.
    int size() const { return size_; }

    // Calls work() on the calling thread and at once on up to `helpers` pool threads
    // (bounded by size()), and returns when every call that started has returned. Each
    // call should take its items from a counter shared with the others, so that a call
    // that starts late finds nothing left and returns at once. Safe to call from several
    // threads at a time; their jobs share the pool. The first exception thrown by any
    // call is rethrown here once all calls have returned.
    void run(int helpers, const std::function<void()>& work);

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    struct Job {
        Job(const std::function<void()>& w, int helpers) : work(&w), unstarted(helpers) {}
        const std::function<void()>* work;
        int unstarted;  // helpers asked for that have not picked the job up
        int running = 0;
        std::exception_ptr error;
        std::condition_variable finished;
    };

    explicit WorkerPool(int threads);
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job*> queue_;
    int size_ = 0;
};

}  // namespace orvex
