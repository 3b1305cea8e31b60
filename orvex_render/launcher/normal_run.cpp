#include "orvex_render/launcher/normal_run.h"

#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "orvex_render/bridge/bridge_probe.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/bridge/http_bridge.h"
#include "orvex_render/bridge/origin.h"
#include "orvex_render/launcher/browser_launch.h"
#include "orvex_render/launcher/capture_and_store.h"
#include "orvex_render/launcher/recapture.h"
#include "orvex_render/launcher/settings.h"
#include "orvex_render/launcher/watcher.h"

namespace orvex {
namespace {

// Long enough for a busy bridge's /status, short enough not to hold up the error.
constexpr std::chrono::seconds PORT_HOLDER_TIMEOUT{1};

// A thread of the run, told to stop and joined on every way out of it, an error
// included: a thread still joinable when destroyed would end the program at once.
class RunThread {
public:
    RunThread() = default;
    ~RunThread() { stop_and_join(); }
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    // `stop` makes `body` return; it runs once, just before the join.
    void start(std::function<void()> body, std::function<void()> stop) {
        stop_ = std::move(stop);
        thread_ = std::thread{std::move(body)};
    }
    void stop_and_join() {
        if (!thread_.joinable()) return;
        stop_();
        thread_.join();
    }

private:
    std::function<void()> stop_;
    std::thread thread_;
};

void report_startup_capture(Console& out, const StoredCapture& stored) {
    if (stored.stored) {
        out.line("Orvex: captured ArchiCAD view (" + std::to_string(stored.width) + "x" +
                 std::to_string(stored.height) + " px)");
        return;
    }
    const std::string reason = stored.reason.empty() ? "unknown" : stored.reason;
    out.line("Orvex: ArchiCAD not detected yet (" + reason +
             ") \xE2\x80\x94 Tavrel will open and wait for it.");
}

// A second start's user sees why it ends: the error says only that the port is taken.
void tell_who_holds_the_port(Console& err, std::uint16_t port) {
    if (port == 0 || !orvex_answers_on(port, PORT_HOLDER_TIMEOUT)) return;
    err.line("Orvex: OrvexRender is already running here, answering on port " +
             std::to_string(port) + "; use that one, or close it first.");
}

}  // namespace

int run_normal(const NormalRun& run) {
    CaptureSlot slot;
    report_startup_capture(run.out, capture_and_store(run.capture, slot));

    // Read once: the pages the bridge serves are those of the address the browser opens.
    const RenderAddress render = render_url(run.base_folder);
    if (!render.problem.empty()) run.err.line(render.problem);
    BridgeSettings settings;
    settings.port = run.port;
    settings.allowed_origins = bridge_origins(render.address);
    HttpBridge bridge = [&] {
        try {
            return HttpBridge{slot, compose_recapture(run.ws, slot, run.capture), run.err,
                              std::move(settings)};
        } catch (const std::system_error&) {
            tell_who_holds_the_port(run.err, run.port);
            throw;
        }
    }();
    RunThread serving;
    serving.start([&bridge] { bridge.serve(); }, [&bridge] { bridge.shutdown(); });
    run.out.line("Orvex: bridge running on http://127.0.0.1:" + std::to_string(bridge.port()));

    StopEvent stop;
    RunThread watcher;
    if (slot.empty()) {
        watcher.start([&stop, &slot, &run] { _watcher(stop, slot, run.capture, run.out, run.err); },
                      [&stop] { stop.set(); });
        run.out.line("Orvex: watching for ArchiCAD to open\xE2\x80\xA6");
    }

    // The announcement stays as it is whatever the launcher did; standard error has
    // said why the browser did not open.
    open_in_browser(run.ws, run.err, render,
                    launch_url(render.address, bridge.port(), unix_seconds_now()));
    run.out.line("Orvex: Tavrel opened in your browser.");
    run.out.line(
        "       Change your ArchiCAD view, then click 'Re-capture from ArchiCAD' in Tavrel.");
    run.out.line("       Press Ctrl+C here to stop.");

    run.arm_ctrl_c();
    while (!run.ctrl_c.wait_for(std::chrono::seconds{1})) {
    }
    // The watcher may be mid-attempt: told first, it ends while the bridge finishes
    // the request in hand.
    stop.set();
    serving.stop_and_join();
    watcher.stop_and_join();
    run.out.line("");
    run.out.line("Orvex: stopped.");
    return 0;
}

}  // namespace orvex
