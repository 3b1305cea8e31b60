#include "orvex_render/base/console_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_console.h"

namespace orvex {
namespace {

const char* const PRESS_A_KEY = "Orvex: press any key to close this window.";

// A window with given facts that counts the waits for a key.
class TestWindow final : public ConsoleWindow {
public:
    explicit TestWindow(ConsoleWindowFacts facts) : facts_{facts} {}
    ConsoleWindowFacts facts() override { return facts_; }
    void wait_for_key() override { ++waits; }
    int waits = 0;

private:
    ConsoleWindowFacts facts_;
};

// Started from Explorer: the window is the program's alone, both streams are shown in
// it. Started from a prompt, a script or another program: more processes share it,
// or the streams go elsewhere.
TEST(ConsoleWindow, HeldOnlyWhenItsOwnWindowWouldCloseOnAnError) {
    struct Case {
        const char* name;
        ConsoleWindowFacts facts;
        int exit_status;
        bool held;
    };
    const ConsoleWindowFacts from_explorer{
        .input_is_console = true, .output_is_console = true, .processes = 1};
    const Case cases[] = {
        {"from Explorer, failed", from_explorer, 2, true},
        {"from Explorer, capture test without host", from_explorer, 1, true},
        {"from Explorer, ended well", from_explorer, 0, false},
        {"from a prompt",
         {.input_is_console = true, .output_is_console = true, .processes = 2},
         2,
         false},
        {"from a script under a prompt",
         {.input_is_console = true, .output_is_console = true, .processes = 3},
         2,
         false},
        {"output to a pipe",
         {.input_is_console = true, .output_is_console = false, .processes = 1},
         2,
         false},
        {"input from a file",
         {.input_is_console = false, .output_is_console = true, .processes = 1},
         2,
         false},
        {"no console at all", {}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keeps_window_open(c.facts, c.exit_status), c.held);
        TestWindow window{c.facts};
        testing::RecordingConsole out;
        hold_window_at_exit(window, out, c.exit_status);
        EXPECT_EQ(window.waits, c.held ? 1 : 0);
        EXPECT_EQ(out.lines(),
                  c.held ? std::vector<std::string>{PRESS_A_KEY} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace orvex
