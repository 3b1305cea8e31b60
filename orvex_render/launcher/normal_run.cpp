#include "orvex_render/launcher/normal_run.h"

#include <chrono>
#include <ctime>

#include "orvex_render/launcher/browser_launch.h"
#include "orvex_render/launcher/settings.h"

namespace orvex {

int run_normal(const NormalRun& run) {
    const std::string url =
        launch_url(render_url(), 17432, static_cast<std::int64_t>(std::time(nullptr)));
    open_in_browser(run.ws, url);
    run.out.line("Orvex: Tavrel opened in your browser.");
    run.out.line(
        "       Change your ArchiCAD view, then click 'Re-capture from ArchiCAD' in Tavrel.");
    run.out.line("       Press Ctrl+C here to stop.");
    run.arm_interrupt();
    while (!run.interrupt.wait_for(std::chrono::seconds(1))) {
    }
    run.out.line("");
    run.out.line("Orvex: stopped.");
    return 0;
}

}  // namespace orvex
