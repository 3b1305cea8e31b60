#include "orvex_render/launcher/normal_run.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/bridge/http_bridge.h"
#include "orvex_render/bridge/origin.h"
#include "orvex_render/bridge/watcher.h"
#include "orvex_render/launcher/browser_launch.h"
#include "orvex_render/launcher/recapture.h"
#include "orvex_render/launcher/settings.h"

namespace orvex {
namespace {

// What the watcher thread uses. It may still be running when the process ends, so
// it shares ownership instead of pointing into this stack frame.
struct SharedState {
    CaptureSlot slot;
    StopEvent stop;
};

void report_startup_capture(Console& out, CaptureSlot& slot, const CaptureOutcome& outcome) {
    if (outcome.picture) {
        slot.store(*outcome.picture);
        out.line("Orvex: captured ArchiCAD view (" + std::to_string(outcome.picture->width) + "x" +
                 std::to_string(outcome.picture->height) + " px)");
        return;
    }
    const std::string reason = outcome.reason.empty() ? "unknown" : outcome.reason;
    out.line("Orvex: ArchiCAD not detected yet (" + reason +
             ") \xE2\x80\x94 Tavrel will open and wait for it.");
}

}  // namespace

int run_normal(const NormalRun& run) {
    const auto shared = std::make_shared<SharedState>();
    report_startup_capture(run.out, shared->slot, run.capture());

    // Read once: the pages the bridge serves are those of the address the browser opens.
    const std::string render_address = render_url(run.base_folder);
    BridgeSettings settings;
    settings.port = run.port;
    settings.allowed_origins = bridge_origins(render_address);
    HttpBridge bridge{shared->slot, compose_recapture(run.ws, shared->slot, run.capture), run.err,
                      std::move(settings)};
    std::thread serving{[&bridge] { bridge.serve(); }};
    run.out.line("Orvex: bridge running on http://127.0.0.1:" + std::to_string(bridge.port()));

    if (shared->slot.empty()) {
        run.start_watcher([shared, capture = run.capture, &out = run.out, &err = run.err] {
            _watcher(shared->stop, shared->slot, capture, out, err);
        });
        run.out.line("Orvex: watching for ArchiCAD to open\xE2\x80\xA6");
    }

    open_in_browser(run.ws, launch_url(render_address, bridge.port(), unix_seconds_now()));
    run.out.line("Orvex: Tavrel opened in your browser.");
    run.out.line(
        "       Change your ArchiCAD view, then click 'Re-capture from ArchiCAD' in Tavrel.");
    run.out.line("       Press Ctrl+C here to stop.");

    run.arm_ctrl_c();
    while (!run.ctrl_c.wait_for(std::chrono::seconds{1})) {
    }
    shared->stop.set();
    bridge.shutdown();
    serving.join();
    run.out.line("");
    run.out.line("Orvex: stopped.");
    return 0;
}

}  // namespace orvex
