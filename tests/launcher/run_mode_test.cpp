/*
 * Runs choose_mode over lists of arguments and checks the mode it picks: a switch counts only as a
 * whole argument in its exact spelling, wherever it stands, and the self-check wins over the
 * capture test when both are given.
 */
#include "orvex_render/launcher/run_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvex {
namespace {

TEST(RunMode, RecognisesOnlyWholeExactSwitches) {
    struct Case {
        std::vector<std::string_view> args;
        RunMode mode;
    };
    const Case cases[] = {
        {{}, RunMode::normal},
        {{"--selfcheck"}, RunMode::self_check},
        {{"--capture-test"}, RunMode::capture_test},
        {{"--capture-test", "--selfcheck"}, RunMode::self_check},
        {{"x", "--capture-test"}, RunMode::capture_test},
        {{"--selfcheck=1"}, RunMode::normal},
        {{"--SELFCHECK"}, RunMode::normal},
        {{"--selfcheck=1", "--capture-test"}, RunMode::capture_test},
        {{"-selfcheck", "capture-test"}, RunMode::normal},
    };
    for (const Case& c : cases) {
        // Names the arguments of the failing row.
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(choose_mode(c.args), c.mode);
    }
}

}  // namespace
}  // namespace orvex
