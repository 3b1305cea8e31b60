/*
 * Checks how a window is brought to the front and what a window record holds. _force_foreground
 * asks for the foreground window and its thread, attaches the current thread's input to that
 * thread if it is a different one, restores and raises the target, then detaches. The record's
 * activate has the same effect on its own handle. The order of calls matters, so the main test
 * turns the fake desktop's call log into text and compares the whole sequence.
 */
#include "orvex_render/desktop/host_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_window_system.h"
#include "tests/support/leak_check.h"

namespace orvex {
namespace {

using testing::expect_nothing_left_alive;
using testing::FakeWindowSystem;

// The two ids must differ, because an equal thread id is the case in which no attachment is made.
constexpr std::uint32_t OWN_THREAD = 1;
constexpr std::uint32_t OTHER_THREAD = 300;

// The calls made, as "Name(arg,arg)", with the two windows' handles shown by role.
std::vector<std::string> trace(const FakeWindowSystem& desk, Hwnd target, Hwnd other) {
    std::vector<std::string> out;
    for (const testing::Call& call : desk.calls()) {
        std::string text = call.name + "(";
        for (std::size_t i = 0; i < call.args.size(); ++i) {
            const std::int64_t a = call.args[i];
            if (i != 0) text += ",";
            // Zero is excluded first: a null handle passed as an argument must show as 0 and not
            // take the role of a window that is itself null.
            if (a != 0 && a == static_cast<std::int64_t>(target))
                text += "target";
            else if (a != 0 && a == static_cast<std::int64_t>(other))
                text += "other";
            else
                text += std::to_string(a);
        }
        // A call without arguments still gets its brackets, as in GetForegroundWindow().
        out.push_back(text + ")");
    }
    return out;
}

class ForegroundTest : public ::testing::Test {
protected:
    FakeWindowSystem desk;

    // Fixes the id returned by GetCurrentThreadId, so the expected attachments can name thread 1.
    void SetUp() override { desk.set_current_thread(OWN_THREAD); }
    void TearDown() override { expect_nothing_left_alive(desk); }
};

// Both ways in are tried, and neither may even ask for the foreground window.
TEST_F(ForegroundTest, NullHandleMakesNoCall) {
    _force_foreground(desk, Hwnd{});
    HostWindow{Hwnd{}, u"none", 0, 0, 10, 10}.activate(desk);
    EXPECT_TRUE(desk.calls().empty());
}

TEST_F(ForegroundTest, TargetAlreadyInFrontIsLeftUntouched) {
    // Minimised on purpose: being in front already ends the work before the restore, so the window
    // stays minimised.
    const Hwnd target =
        desk.add_window({.title = u"Plan", .rect = {0, 0, 800, 600}, .minimized = true});
    desk.set_foreground(target);
    _force_foreground(desk, target);
    EXPECT_EQ(desk.call_names(), std::vector<std::string>{"GetForegroundWindow"});
    EXPECT_TRUE(desk.is_minimized(target));
}

TEST_F(ForegroundTest, AttachesOnlyToAnotherThreadAndAlwaysDetachesTheSame) {
    struct Case {
        const char* name;
        bool has_foreground;
        std::uint32_t foreground_thread;
        const char* failing;  // a call that fails once, or nullptr
        std::vector<std::string> expected;
    };
    // These three calls are the same on every path; the paths differ in whether an attachment
    // surrounds them.
    const std::vector<std::string> unattached_tail = {
        "ShowWindow(target,9)", "SetForegroundWindow(target)", "BringWindowToTop(target)"};
    // The thread query is a parameter because it carries 0 when there is no foreground window and
    // the other window's handle when there is one.
    auto unattached = [&](std::string thread_query) {
        std::vector<std::string> v = {"GetForegroundWindow()", std::move(thread_query),
                                      "GetCurrentThreadId()"};
        v.insert(v.end(), unattached_tail.begin(), unattached_tail.end());
        return v;
    };
    // The last argument of AttachThreadInput is 1 to attach and 0 to detach. Both calls must name
    // the same pair of threads, or the input queues would stay joined.
    const std::vector<std::string> attached = {
        "GetForegroundWindow()",    "GetWindowThreadProcessId(other)",
        "GetCurrentThreadId()",     "AttachThreadInput(1,300,1)",
        "ShowWindow(target,9)",     "SetForegroundWindow(target)",
        "BringWindowToTop(target)", "AttachThreadInput(1,300,0)"};
    // No attachment is made when the foreground thread is unknown or is our own. A refused
    // attachment or foreground change does not cut the sequence short, so the detach comes last in
    // either case.
    const Case cases[] = {
        {"no foreground window", false, 0, nullptr, unattached("GetWindowThreadProcessId(0)")},
        {"foreground of our own thread", true, OWN_THREAD, nullptr,
         unattached("GetWindowThreadProcessId(other)")},
        {"foreground thread unknown", true, OTHER_THREAD, "GetWindowThreadProcessId",
         unattached("GetWindowThreadProcessId(other)")},
        {"foreground of another thread", true, OTHER_THREAD, nullptr, attached},
        {"refused attachment is still undone", true, OTHER_THREAD, "AttachThreadInput", attached},
        {"refused foreground change", true, OTHER_THREAD, "SetForegroundWindow", attached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets new windows, and earlier ones stay open; trace maps just this round's
        // two handles to roles.
        const Hwnd target = desk.add_window({.title = u"Plan", .rect = {0, 0, 800, 600}});
        const Hwnd other = desk.add_window(
            {.title = u"Mail", .rect = {0, 0, 500, 400}, .tid = c.foreground_thread});
        desk.set_foreground(c.has_foreground ? other : Hwnd{});
        if (c.failing != nullptr) desk.fail_next(c.failing);
        // Empties the call log so that trace sees this round alone. The failure armed just before
        // stays in force.
        desk.clear_calls();
        _force_foreground(desk, target);
        EXPECT_EQ(trace(desk, target, other), c.expected);
    }
}

TEST_F(ForegroundTest, MinimisedTargetIsRestoredAndBroughtToFront) {
    const Hwnd other = desk.add_window({.title = u"Mail", .rect = {0, 0, 500, 400}, .tid = 300});
    const Hwnd target =
        desk.add_window({.title = u"Plan", .rect = {0, 0, 800, 600}, .minimized = true});
    desk.set_foreground(other);
    _force_foreground(desk, target);
    // Raising the window is not enough for a minimised one; it must also be visible again.
    EXPECT_FALSE(desk.is_minimized(target));
    EXPECT_EQ(desk.foreground(), target);
}

TEST_F(ForegroundTest, ClosedWindowFailsQuietly) {
    const Hwnd other = desk.add_window({.title = u"Mail", .rect = {0, 0, 500, 400}, .tid = 300});
    const Hwnd gone = desk.add_window({.title = u"Plan", .rect = {0, 0, 800, 600}});
    // The handle is now stale but not null, so the null check does not catch it and the full
    // sequence runs.
    desk.remove_window(gone);
    desk.set_foreground(other);
    _force_foreground(desk, gone);
    EXPECT_EQ(desk.foreground(), other);
    // One attach and one detach: the threads are separated again although the target was gone.
    EXPECT_EQ(desk.count("AttachThreadInput"), 2);
}

TEST(HostWindowRecord, DerivesSizeAndStartsNotMinimised) {
    const HostWindow record{Hwnd{0x42}, u"Plan \u2014 3D", -8, -8, 1928, 1048};
    EXPECT_EQ(record._hWnd, Hwnd{0x42});
    EXPECT_EQ(record.title, u"Plan \u2014 3D");
    EXPECT_EQ(record.left, -8);
    EXPECT_EQ(record.top, -8);
    EXPECT_EQ(record.right, 1928);
    EXPECT_EQ(record.bottom, 1048);
    // Right minus left, with a negative edge: 1928 + 8 is 1936, and likewise 1048 + 8 is 1056.
    EXPECT_EQ(record.width, 1936);
    EXPECT_EQ(record.height, 1056);
    EXPECT_FALSE(record.isMinimized);
}

TEST_F(ForegroundTest, ActivateBringsRecordWindowToFrontAndLeavesRecordAsItWas) {
    const Rect parked{-32000, -32000, -31840, -31972};
    const Hwnd window = desk.add_window({.title = u"Plan", .rect = parked, .minimized = true});
    HostWindow record{window, u"Plan", parked.left, parked.top, parked.right, parked.bottom};
    record.isMinimized = true;
    // The constructor derived 160 x 28 from the parked rectangle. These values replace it, giving
    // the kind of record discovery returns for a minimised window.
    record.width = 1920;
    record.height = 1080;
    const HostWindow before = record;

    record.activate(desk);

    EXPECT_EQ(desk.foreground(), window);
    EXPECT_FALSE(desk.is_minimized(window));
    // Activation changes the window and not the record, which goes on describing the moment of
    // discovery, including its minimised flag. A caller needing the new position has to look the
    // window up again.
    EXPECT_EQ(record.left, before.left);
    EXPECT_EQ(record.bottom, before.bottom);
    EXPECT_EQ(record.width, 1920);
    EXPECT_EQ(record.height, 1080);
    EXPECT_TRUE(record.isMinimized);
}

}  // namespace
}  // namespace orvex
