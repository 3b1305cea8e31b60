/*
 * Runs open_in_browser against a fake window system and a recording console, so no browser starts
 * and both the hand-over and the error line can be checked. A RenderAddress carries the address
 * and where it came from, which decides the wording of errors, while the separate url argument is
 * what goes to ShellExecuteW. The tests first cover the refusals made before that call, then the
 * failures the call itself reports. An accepted address leaves the error console empty; a refused
 * or failed one returns false and writes one line.
 */
#include "orvex_render/launcher/browser_launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvex_render/base/utf16_text.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/recording_console.h"

namespace orvex {
namespace {

// Ends the line of a refused address only. When the shell was called and failed, the line gives
// the address to open by hand instead.
const std::string NOT_OPENED = "; the browser is not opened.";

// The true marks the address as read from render_url.txt, so errors name that file; with false
// they speak of the built-in address.
RenderAddress from_file(std::string address) {
    return {std::move(address), true, ""};
}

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
        // A fresh desk and console for each case, so the counts below start from zero.
        testing::FakeWindowSystem desk;
        testing::RecordingConsole err;
        EXPECT_EQ(open_in_browser(desk, err, from_file(c.url), c.url), c.handed_on);
        EXPECT_EQ(desk.count("ShellExecuteW"), c.handed_on ? 1 : 0);
        if (c.handed_on) {
            EXPECT_EQ(desk.opened_urls().at(0), to_utf16(c.url));
            EXPECT_TRUE(err.lines().empty());
        } else {
            EXPECT_EQ(err.lines(),
                      std::vector<std::string>{"Orvex: the address in render_url.txt, \"" +
                                               std::string{c.url} +
                                               "\", is not an http:// or https:// "
                                               "address" +
                                               NOT_OPENED});
        }
    }
}

TEST(OpenInBrowser, RefusesControlCharactersAndOverlongAddresses) {
    struct Case {
        const char* name;
        // A std::string rather than a char pointer, as one case holds a NUL and a pointer would
        // end the text there.
        std::string address;
        std::string why;  // "" when it is handed on
    };
    const std::string web = "https://a.test/";
    // Filled up to the limit exactly, 15 bytes of web and the rest x, so that one more byte is the
    // smallest excess.
    const std::string longest = web + std::string(RENDER_ADDRESS_MAX_BYTES - web.size(), 'x');
    const Case cases[] = {
        {"NUL inside", web + std::string(1, '\0') + "x",
         " holds the control character U+0000 at byte 16"},
        {"line feed", "https://a.test/1\nhttps://a.test/2",
         " holds the control character U+000A at byte 17"},
        {"tab", "https://a.test/\tx", " holds the control character U+0009 at byte 16"},
        {"escape", "https://a.\x1btest/", " holds the control character U+001B at byte 11"},
        {"DEL", "https://a.test/\x7f", " holds the control character U+007F at byte 16"},
        {"C1 next line", "https://a.test/\xC2\x85x",
         " holds the control character U+0085 at byte 16"},
        {"C1 last", "https://a.test/\xC2\x9F", " holds the control character U+009F at byte 16"},
        // The letters right after the C1 block are no controls.
        {"no-break space", "https://a.test/\xC2\xA0x", ""},
        {"e acute", "https://a.test/caf\xC3\xA9", ""},
        {"exactly the longest", longest, ""},
        {"one byte more", longest + "x",
         " is " + std::to_string(RENDER_ADDRESS_MAX_BYTES + 1) + " bytes long, more than the " +
             std::to_string(RENDER_ADDRESS_MAX_BYTES) + " a browser is sure to take"},
        // The length is told first, so the line never repeats a huge address.
        {"long and no web address", std::string(RENDER_ADDRESS_MAX_BYTES + 10, 'x'),
         " is " + std::to_string(RENDER_ADDRESS_MAX_BYTES + 10) + " bytes long, more than the " +
             std::to_string(RENDER_ADDRESS_MAX_BYTES) + " a browser is sure to take"},
        // A control character is told before the scheme, so the line stays one line.
        {"control and no web address", "file:\n", " holds the control character U+000A at byte 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeWindowSystem desk;
        testing::RecordingConsole err;
        // The limit applies to the address from the file, not to the finished url: with the
        // longest address the url passes the limit once the query is added, and it is still handed
        // on.
        const std::string url = launch_url(c.address, 17432, 1700000000);
        EXPECT_EQ(open_in_browser(desk, err, from_file(c.address), url), c.why.empty());
        if (c.why.empty()) {
            ASSERT_EQ(desk.opened_urls().size(), 1u);
            EXPECT_EQ(desk.opened_urls()[0], to_utf16(url));
            EXPECT_TRUE(err.lines().empty());
        } else {
            EXPECT_EQ(desk.count("ShellExecuteW"), 0);
            // The address itself is left out here, unlike in the line for a wrong scheme, which
            // quotes it.
            EXPECT_EQ(err.lines(), std::vector<std::string>{"Orvex: the address in render_url.txt" +
                                                            c.why + NOT_OPENED});
        }
    }
}

// The fake's result takes the place of ShellExecuteW's own, where a value above 32 means success.
// On failure the line gives the whole url, query included, and the call is not tried a second
// time.
TEST(OpenInBrowser, ReportsTheShellsFailureWithTheAddressToOpen) {
    struct Case {
        RenderAddress render;
        const char* whose;
    };
    const Case cases[] = {
        {from_file("https://x.test/"), "the address in render_url.txt"},
        {RenderAddress{DEFAULT_RENDER_URL, false, ""}, "the built-in address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whose);
        testing::FakeWindowSystem desk;
        testing::RecordingConsole err;
        desk.shell_execute_result = 2;  // ERROR_FILE_NOT_FOUND
        const std::string url = launch_url(c.render.address, 17432, 1700000000);
        EXPECT_FALSE(open_in_browser(desk, err, c.render, url));
        EXPECT_EQ(desk.count("ShellExecuteW"), 1);
        EXPECT_EQ(err.lines(),
                  std::vector<std::string>{
                      "Orvex: the system could not open the browser at " + std::string{c.whose} +
                      " (ShellExecuteW returned 2); open this address yourself: " + url});
    }
    // 32 is still a failure; 33 is the first success.
    for (const std::intptr_t result : {32, 33}) {
        testing::FakeWindowSystem desk;
        testing::RecordingConsole err;
        desk.shell_execute_result = result;
        EXPECT_EQ(open_in_browser(desk, err, from_file("https://x.test/"), "https://x.test/?_=1"),
                  result == 33);
        EXPECT_EQ(err.lines().size(), result == 33 ? 0u : 1u);
    }
}

}  // namespace
}  // namespace orvex
