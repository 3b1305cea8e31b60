/*
 * Feeds FailureLines made-up time points instead of a running clock, so period boundaries are
 * exact and no test sleeps. Each test reports failures at times that never go back, moves on with
 * catch_up or finish, and reads the written lines from the recording console. The first report of
 * a kind is written at once; repeats are held and come out as one count.
 */
#include "orvex_render/bridge/failure_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_console.h"

namespace orvex::testing {
namespace {

using namespace std::chrono_literals;
using Clock = FailureLines::Clock;

const std::string RESET = "Orvex: bridge request failed: connection reset";
const std::string TIMED_OUT = "Orvex: bridge request failed: send timed out";

TEST(FailureLines, OneKindWritesOneLineAndOneCountPerPeriod) {
    RecordingConsole err;
    FailureLines lines{err, 10s};
    const Clock::time_point t0{};
    // Reports run from t0 to t0 + 3.7 s: the first is written, the other 37 are held for the
    // count.
    for (int i = 0; i < 38; ++i) lines.report(RESET, t0 + i * 100ms);
    EXPECT_EQ(err.lines(), std::vector<std::string>{RESET});
    ASSERT_TRUE(lines.next_due().has_value());
    EXPECT_EQ(*lines.next_due(), t0 + 10s);
    lines.catch_up(t0 + 9999ms);
    EXPECT_EQ(err.lines().size(), 1u);
    lines.catch_up(t0 + 10s);
    EXPECT_EQ(err.lines(),
              (std::vector<std::string>{RESET, RESET + " (and 37 more like it in 10 s)"}));
    // The next period holds what comes on; a quiet one lets the kind start afresh.
    lines.report(RESET, t0 + 12s);
    // Periods follow on from each other: this one runs from 10 s to 20 s, although its only report
    // came at 12 s.
    lines.catch_up(t0 + 20s);
    EXPECT_EQ(err.lines().back(), RESET + " (and 1 more like it in 10 s)");
    lines.catch_up(t0 + 30s);
    EXPECT_FALSE(lines.next_due().has_value());
    lines.report(RESET, t0 + 31s);
    EXPECT_EQ(err.lines().size(), 4u);
    EXPECT_EQ(err.lines().back(), RESET);
}

TEST(FailureLines, KindsAreCountedApartAndTheEndWritesWhatIsHeld) {
    RecordingConsole err;
    FailureLines lines{err, 10s};
    const Clock::time_point t0{};
    lines.report(RESET, t0);
    lines.report(TIMED_OUT, t0 + 1s);
    lines.report(RESET, t0 + 2s);
    lines.report(TIMED_OUT, t0 + 3s);
    lines.report(TIMED_OUT, t0 + 3s);
    // A kind with nothing held writes nothing at the end.
    lines.report("Orvex: bridge request failed: device context lost", t0 + 3s);
    // RESET's 3.5 s come out as 4 s, and TIMED_OUT's 2.5 s since its first report as 3 s.
    lines.finish(t0 + 3500ms);
    EXPECT_EQ(err.lines(), (std::vector<std::string>{
                               RESET,
                               TIMED_OUT,
                               "Orvex: bridge request failed: device context lost",
                               RESET + " (and 1 more like it in 4 s)",
                               TIMED_OUT + " (and 2 more like it in 3 s)",
                           }));
}

TEST(FailureLines, EndlesslyManyKindsStillWriteBoundedly) {
    RecordingConsole err;
    FailureLines lines{err, 10s};
    for (int i = 0; i < 1000; ++i)
        lines.report("failure " + std::to_string(i), Clock::time_point{});
    lines.finish(Clock::time_point{} + 1s);
    EXPECT_LE(err.lines().size(), 40u);
}

}  // namespace
}  // namespace orvex::testing
