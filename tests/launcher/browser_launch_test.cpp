#include "orvex_render/launcher/browser_launch.h"

#include <gtest/gtest.h>

#include "orvex_render/base/utf16_text.h"
#include "tests/support/fake_window_system.h"

namespace orvex {
namespace {

TEST(OpenInBrowser, HandsOnlyWebAddressesToTheShell) {
    struct Case {
        const char* url;
        bool handed_on;
    };
    const Case cases[] = {
        {"https://tavrel.example/render?_arch=1", true},
        {"HTTP://127.0.0.1:5000/app?_arch=1", true},
        {"hTtPs://x.test/", true},
        {"calc.exe?_arch=1", false},
        {"file:///C:/Windows/System32/cmd.exe?_arch=1", false},
        {"C:\\Windows\\notepad.exe?_arch=1", false},
        {"javascript:alert(1)?_arch=1", false},
        {" https://x.test/", false},
        {"http:/x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        testing::FakeWindowSystem desk;
        EXPECT_EQ(open_in_browser(desk, c.url), c.handed_on);
        EXPECT_EQ(desk.count("ShellExecuteW"), c.handed_on ? 1 : 0);
        if (c.handed_on) {
            EXPECT_EQ(desk.opened_urls().at(0), to_utf16(c.url));
        }
    }
}

TEST(OpenInBrowser, ReportsTheShellsFailure) {
    testing::FakeWindowSystem desk;
    desk.shell_execute_result = 2;  // ERROR_FILE_NOT_FOUND
    EXPECT_FALSE(open_in_browser(desk, "https://x.test/"));
    EXPECT_EQ(desk.count("ShellExecuteW"), 1);
}

}  // namespace
}  // namespace orvex
