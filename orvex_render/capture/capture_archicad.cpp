/*
 * Looks for the ArchiCAD window and hands it to capture_host; without one, the outcome is
 * "no_window" and no picture.
 */
#include "orvex_render/capture/capture_strategy.h"
#include "orvex_render/desktop/discovery.h"

namespace orvex {

CaptureOutcome capture_archicad(WindowSystem& ws, Console& out) {
    const std::optional<HostWindow> host = find_archicad_window(ws, out);
    if (!host) return {std::nullopt, "no_window"};
    return capture_host(ws, out, *host);
}

}  // namespace orvex
