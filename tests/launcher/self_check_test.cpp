/*
 * Runs run_self_check on a fake window system and a recording console: with nothing marked
 * unresolved it returns 0 and prints one line, and with an entry point unresolved it throws.
 */
#include "orvex_render/launcher/self_check.h"

#include <gtest/gtest.h>

#include "tests/support/fake_window_system.h"
#include "tests/support/recording_console.h"

namespace orvex {
namespace {

TEST(SelfCheck, ConfirmsBothFacilities) {
    testing::FakeWindowSystem desk;
    testing::RecordingConsole out;
    EXPECT_EQ(run_self_check(desk, out), 0);
    ASSERT_EQ(out.lines().size(), 1u);
    // rfind from position 0 can match only at the start, so the rest of the line is left open.
    EXPECT_EQ(out.lines()[0].rfind("selfcheck OK \xE2\x80\x94 ", 0), 0u) << out.lines()[0];
}

TEST(SelfCheck, MissingEntryPointGivesNoConfirmationAndNamesIt) {
    testing::FakeWindowSystem desk;
    desk.unresolved = {"PrintWindow"};
    testing::RecordingConsole out;
    try {
        run_self_check(desk, out);
        FAIL() << "the self-check passed without PrintWindow";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("PrintWindow"), std::string::npos);
    }
    EXPECT_TRUE(out.lines().empty());
}

}  // namespace
}  // namespace orvex
