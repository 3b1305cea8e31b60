#include "orvex_render/picture/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvex {
namespace {

// Jobs from several callers at once share the pool; each item is done exactly once and
// every caller returns only when its own items are all done.
TEST(WorkerPool, EveryItemOnceWhileCallersShareThePool) {
    constexpr int ITEMS = 2000;
    std::vector<std::vector<std::atomic<int>>> done(4);
    for (auto& items : done) items = std::vector<std::atomic<int>>(ITEMS);
    std::vector<std::thread> callers;
    std::atomic<int> unfinished_on_return{0};
    for (auto& items : done)
        callers.emplace_back([&] {
            std::atomic<int> next{0};
            WorkerPool::shared().run(8, [&] {
                for (int i; (i = next.fetch_add(1)) < ITEMS;) ++items[static_cast<std::size_t>(i)];
            });
            for (const auto& item : items) unfinished_on_return += item != 1;
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(unfinished_on_return, 0);
}

// The failure of any call reaches the caller, and only once every call has returned, so
// nothing still runs on the caller's data when it unwinds.
TEST(WorkerPool, RethrowsAFailureAfterEveryCallHasReturned) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> running{0}, calls{0};
        EXPECT_THROW(WorkerPool::shared().run(8,
                                              [&] {
                                                  ++running;
                                                  const int call = calls++;
                                                  std::this_thread::yield();
                                                  --running;
                                                  if (call == 0) throw std::runtime_error("first");
                                              }),
                     std::runtime_error);
        EXPECT_EQ(running, 0);
    }
}

}  // namespace
}  // namespace orvex
