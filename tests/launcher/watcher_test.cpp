/*
 * Runs _watcher on a thread of its own with a scripted capture, a slot, a stop event and two
 * recording consoles. The watcher tries a capture at once and again after each interval while the
 * slot is empty; a success is stored and announced by one line on out. Once the slot is filled, by
 * the watcher or by another, it makes no more attempts. Setting the stop event cuts the wait
 * short, and an exception from the capture ends the thread with a line on err.
 */
#include "orvex_render/launcher/watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "tests/support/recording_console.h"

namespace orvex {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

const char* const DETECTED = "Orvex: ArchiCAD detected \xE2\x80\x94 view captured automatically.";

CaptureOutcome success() {
    return {Picture{1, 1, {1, 2, 3}}, ""};
}
CaptureOutcome no_window() {
    return {std::nullopt, "no_window"};
}

class WatcherTest : public ::testing::Test {
protected:
    StopEvent stop;
    // The clock is fixed, so a stored picture carries the time 1234.
    CaptureSlot slot{[] { return std::int64_t{1234}; }};
    testing::RecordingConsole out;
    testing::RecordingConsole err;
    std::atomic<int> attempts{0};
    std::thread thread;

    void start(std::function<CaptureOutcome()> capture, milliseconds interval) {
        thread = std::thread{[this, capture = std::move(capture), interval] {
            _watcher(
                stop, slot,
                [&] {
                    // Counted before the capture runs, so a capture that reads attempts sees its
                    // own number: with "attempts < 4" the first three fail and the fourth
                    // succeeds.
                    ++attempts;
                    return capture();
                },
                out, err, interval);
        }};
    }
    // Passes that a fault would use to capture again, or to print again.
    static void let_it_run() { std::this_thread::sleep_for(milliseconds{50}); }
    void TearDown() override {
        stop.set();
        // Destroying a thread that is still joinable would end the whole program, and the thread
        // uses the fixture's members, so it has to finish before they go.
        if (thread.joinable()) thread.join();
    }
};

TEST_F(WatcherTest, RetriesUntilACaptureThenStaysIdle) {
    start([this] { return attempts < 4 ? no_window() : success(); }, milliseconds{1});
    while (slot.empty()) std::this_thread::yield();
    let_it_run();
    stop.set();
    thread.join();
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(slot.read().capture_ts, 1234);
    EXPECT_EQ(out.lines(), std::vector<std::string>{DETECTED});
    EXPECT_TRUE(err.lines().empty());
}

TEST_F(WatcherTest, FilledSlotMeansNoCaptureAndNoLine) {
    slot.store(Picture{2, 1, {9, 9, 9, 9, 9, 9}});
    start(success, milliseconds{1});
    let_it_run();
    stop.set();
    thread.join();
    EXPECT_EQ(attempts, 0);
    EXPECT_TRUE(out.lines().empty());
}

TEST_F(WatcherTest, TurnsIdleWhenAnotherStoreFillsTheSlot) {
    // The second attempt fails, but meanwhile a recapture has filled the slot.
    start(
        [this] {
            if (attempts == 2) slot.store(Picture{1, 1, {5, 5, 5}});
            return no_window();
        },
        milliseconds{1});
    while (slot.empty()) std::this_thread::yield();
    let_it_run();
    stop.set();
    thread.join();
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(out.lines().empty());
}

TEST_F(WatcherTest, FirstAttemptAtOnceAndStopEndsTheWait) {
    std::promise<void> attempted;
    start(
        [&] {
            // A promise takes its value only once, so a second attempt would throw here.
            attempted.set_value();
            return no_window();
        },
        hours{1});
    attempted.get_future().wait();
    stop.set();
    thread.join();  // would take the rest of the hour if the wait ignored the event
    EXPECT_EQ(attempts, 1);
}

TEST_F(WatcherTest, AttemptUnderWayWhenStoppedStillStoresThenReturns) {
    start(
        [this] {
            // Set from within the capture, so the event is certain to be set before the outcome
            // comes back.
            stop.set();
            return success();
        },
        hours{1});
    thread.join();
    EXPECT_FALSE(slot.empty());
    EXPECT_EQ(out.lines(), std::vector<std::string>{DETECTED});
}

TEST_F(WatcherTest, UnexpectedFailureEndsOnlyTheWatcher) {
    start([]() -> CaptureOutcome { throw std::runtime_error("snapshot exploded"); }, hours{1});
    thread.join();  // ends by itself, the stop event unset
    EXPECT_FALSE(stop.is_set());
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(slot.empty());
    EXPECT_TRUE(out.lines().empty());
    EXPECT_EQ(err.lines(),
              std::vector<std::string>{"Orvex: automatic capture stopped: snapshot exploded"});
}

}  // namespace
}  // namespace orvex
