#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "orvex_render/desktop/win32_window_system.h"
#include "orvex_render/launcher/console.h"
#include "orvex_render/launcher/ctrl_c.h"
#include "orvex_render/launcher/normal_run.h"
#include "orvex_render/launcher/run_mode.h"
#include "orvex_render/launcher/self_check.h"
#include "orvex_render/launcher/startup.h"

int main(int argc, char** argv) {
    using namespace orvex;
    Console& out = standard_output();
    Console& err = standard_error();
    WindowSystem& ws = win32_window_system();
    _make_dpi_aware(ws);
    try {
        const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        switch (choose_mode(arguments)) {
            case RunMode::self_check:
                return run_self_check(ws, out);
            case RunMode::capture_test:
            case RunMode::normal:
                break;
        }
        static Interrupt interrupt;
        return run_normal(NormalRun{ws, out, [] { route_ctrl_c_to(interrupt); }, interrupt});
    } catch (const std::exception& error) {
        err.line(std::string("error: ") + error.what());
        return 2;
    }
}
