#pragma once
// The normal run: the start-up capture, the bridge, the watcher while no capture
// exists, the browser, and the wait for Ctrl+C.
//
// The run owns its threads and joins both on every way out, an error included: the
// serving thread once the bridge has finished the request in hand, the watcher once the
// attempt under way (if any) has ended, since it waits on the stop event between
// attempts. Nothing they use has to outlive the run.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "orvex_render/base/console.h"
#include "orvex_render/base/stop_event.h"
#include "orvex_render/bridge/bridge_port.h"
#include "orvex_render/capture/capture_strategy.h"
#include "orvex_render/desktop/window_system.h"

namespace orvex {

struct NormalRun {
    WindowSystem& ws;
    Console& out;
    Console& err;
    std::function<CaptureOutcome()> capture;
    std::filesystem::path base_folder;  // where render_url.txt is looked for
    // Called as the wait begins: from then on Ctrl+C sets `ctrl_c`.
    std::function<void()> arm_ctrl_c;
    StopEvent& ctrl_c;
    std::uint16_t port = BRIDGE_PORT;  // 0: any free port
};

// Gives the exit status once Ctrl+C has stopped the run. Throws std::system_error
// when the bridge cannot listen, before anything is announced or started.
int run_normal(const NormalRun& run);

}  // namespace orvex
