/*
 * Checks that a timed wait returns false when its time runs out and true once the event is set.
 */
#include "orvex_render/base/stop_event.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvex {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

TEST(StopEvent, WaitRunsOutWhileUnset) {
    StopEvent stop;
    EXPECT_FALSE(stop.is_set());
    EXPECT_FALSE(stop.wait_for(milliseconds{1}));
    EXPECT_FALSE(stop.is_set());
}

TEST(StopEvent, SetStaysSetAndEndsEveryWait) {
    StopEvent stop;
    bool first = false;
    bool second = false;
    // Both would wait an hour: only the event can end them.
    std::thread a{[&] { first = stop.wait_for(hours{1}); }};
    std::thread b{[&] { second = stop.wait_for(hours{1}); }};
    stop.set();
    // Both joins must come before the checks, because first and second are plain bools that the
    // threads write.
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(stop.is_set());
    EXPECT_TRUE(stop.wait_for(hours{1}));
}

}  // namespace
}  // namespace orvex
