/*
 * Checks the small window queries one at a time against a fake window system, on good reads,
 * cut-off reads and failing calls. A failed call has to give an empty value and leave the other
 * queries' answers alone.
 */
#include "orvex_render/desktop/window_queries.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_window_system.h"
#include "tests/support/leak_check.h"

namespace orvex::testing {
namespace {

class WindowQueries : public ::testing::Test {
protected:
    FakeWindowSystem desk;
    // Runs after each test, so a leak is reported against the test that caused it.
    void TearDown() override { expect_nothing_left_alive(desk); }
};

TEST_F(WindowQueries, ClassNameHoldsAtMost255Units) {
    const std::u16string long_name(300, u'x');
    const Hwnd window = desk.add_window({.cls = long_name});
    EXPECT_EQ(_win_class(desk, window), long_name.substr(0, 255));
    const Hwnd canvas = desk.add_window({.cls = u"DGUserItemClass"});
    EXPECT_EQ(_win_class(desk, canvas), u"DGUserItemClass");
    // The handle is now stale, and the query answers it with an empty name.
    desk.remove_window(canvas);
    EXPECT_EQ(_win_class(desk, canvas), u"");
}

TEST_F(WindowQueries, FailedReadGivesTheEmptyValue) {
    const Hwnd window = desk.add_window({.title = u"Floor Plan",
                                         .cls = u"DGUserItemClass",
                                         .rect = {10, 20, 810, 620},
                                         .minimized = true,
                                         .pid = 7});
    // Each pass makes one call fail and runs all the queries, so a query that leans on the wrong
    // call shows up too.
    for (const char* call :
         {"IsWindowVisible", "IsIconic", "GetWindowTextLengthW", "GetWindowTextW",
          "GetWindowThreadProcessId", "GetWindowRect", "GetClassNameW"}) {
        SCOPED_TRACE(call);
        desk.fail_always(call);
        const std::string failing = call;
        const int length = window_text_length(desk, window);
        // "Floor Plan" has 10 units.
        EXPECT_EQ(length, failing == "GetWindowTextLengthW" ? 0 : 10);
        // The title needs both calls: a failed length gives 0, and window_text then has nothing to
        // read.
        const bool no_title = failing == "GetWindowTextLengthW" || failing == "GetWindowTextW";
        EXPECT_EQ(window_text(desk, window, length), no_title ? u"" : u"Floor Plan");
        EXPECT_EQ(is_visible(desk, window), failing != "IsWindowVisible");
        EXPECT_EQ(is_minimized(desk, window), failing != "IsIconic");
        EXPECT_EQ(window_process_id(desk, window), failing == "GetWindowThreadProcessId" ? 0u : 7u);
        EXPECT_EQ(window_rect(desk, window),
                  failing == "GetWindowRect" ? Rect{} : (Rect{10, 20, 810, 620}));
        EXPECT_EQ(_win_class(desk, window), failing == "GetClassNameW" ? u"" : u"DGUserItemClass");
        // Without this, failures would pile up from one pass to the next.
        desk.clear_failures();
    }
}

}  // namespace
}  // namespace orvex::testing
