#pragma once
// The fake desktop as the discovery tests use it: windows of the host process and of
// others, and every test a leak test too.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orvex_render/desktop/window_system.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/leak_check.h"
#include "tests/support/recording_console.h"

namespace orvex::testing {

using Lines = std::vector<std::string>;

inline constexpr std::uint32_t HOST_PID = 10;
inline constexpr std::uint32_t OTHER_PID = 50;
inline const std::set<std::uint32_t> HOST_RUNS{HOST_PID};
inline const std::set<std::uint32_t> NO_HOST{};
// Where Windows parks a minimised window, at the size of its caption button.
inline constexpr Rect PARKED{-32000, -32000, -31840, -31972};

inline Rect sized(int w, int h) {
    return Rect{100, 50, 100 + w, 50 + h};
}

inline const char* const NOT_DETECTED = "Orvex [diag]: ArchiCAD not detected. Open windows:";
inline const std::string FILTERED = "Orvex [diag]: ArchiCAD-related windows found but filtered: ";

class DiscoveryTest : public ::testing::Test {
protected:
    FakeWindowSystem desk;
    RecordingConsole console;

    void TearDown() override { expect_nothing_left_alive(desk); }

    Hwnd add(std::u16string title, Rect rect, std::uint32_t pid = OTHER_PID, bool minimized = false,
             bool visible = true) {
        return desk.add_window({.title = std::move(title),
                                .rect = rect,
                                .visible = visible,
                                .minimized = minimized,
                                .pid = pid});
    }
    void host_process_runs() { desk.add_process(HOST_PID, u"ArchiCAD.exe"); }
};

}  // namespace orvex::testing
