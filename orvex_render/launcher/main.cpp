/*
 * Sets the DPI awareness, picks a mode from the arguments and runs it. A std::exception that
 * leaves the mode becomes one line on standard error and status 2; otherwise the mode's own status
 * is kept. Either way main passes the status to the console-window hold before it returns it.
 */
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "orvex_render/base/console.h"
#include "orvex_render/base/console_window.h"
#include "orvex_render/capture/capture_strategy.h"
#include "orvex_render/desktop/win32_window_system.h"
#include "orvex_render/launcher/capture_test.h"
#include "orvex_render/launcher/ctrl_c.h"
#include "orvex_render/launcher/normal_run.h"
#include "orvex_render/launcher/run_mode.h"
#include "orvex_render/launcher/self_check.h"
#include "orvex_render/launcher/settings.h"
#include "orvex_render/launcher/startup.h"

namespace {

int run_program(int argc, char** argv) {
    using namespace orvex;
    Console& out = standard_output();
    Console& err = standard_error();
    WindowSystem& ws = win32_window_system();
    // Comes before any mode looks at a window, because Windows reports scaled sizes and positions
    // to a process that is not DPI aware.
    _make_dpi_aware(ws);
    try {
        // Skips the program's own name. With argc 0 there is no name to skip, and starting at argv
        // + 1 would put the start past the end.
        const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        // Only the normal mode leaves the switch; the other two return from inside it, so they
        // never create the Ctrl+C event.
        switch (choose_mode(arguments)) {
            case RunMode::self_check:
                return run_self_check(ws, out);
            case RunMode::capture_test:
                return run_capture_test(ws, out, base_dir());
            case RunMode::normal:
                break;
        }
        // Never destroyed: the console handler may still point at it as the process ends.
        static StopEvent& ctrl_c = *new StopEvent;
        return run_normal(NormalRun{
            .ws = ws,
            .out = out,
            .err = err,
            .capture = [&ws, &out] { return capture_archicad(ws, out); },
            .base_folder = base_dir(),
            .arm_ctrl_c = [] { route_ctrl_c_to(ctrl_c); },
            .ctrl_c = ctrl_c,
            .port = BRIDGE_PORT,
        });
    } catch (const std::exception& error) {
        err.line(std::string("error: ") + error.what());
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run_program(argc, argv);
    // Started from Explorer, the window would close before the error could be read.
    orvex::hold_window_at_exit(orvex::console_window(), orvex::standard_output(), status);
    return status;
}
