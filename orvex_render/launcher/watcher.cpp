#include "orvex_render/launcher/watcher.h"

#include <exception>
#include <string>

#include "orvex_render/launcher/capture_and_store.h"

namespace orvex {

void _watcher(StopEvent& stop, CaptureSlot& slot, const std::function<CaptureOutcome()>& capture,
              Console& out, Console& err, std::chrono::milliseconds interval) {
    try {
        while (!stop.is_set()) {
            // A failed attempt's reason is dropped: discovery and the capture have
            // printed their own lines.
            if (slot.empty() && capture_and_store(capture, slot).stored)
                out.line("Orvex: ArchiCAD detected \xE2\x80\x94 view captured automatically.");
            stop.wait_for(interval);
        }
    } catch (const std::exception& e) {
        err.line(std::string{"Orvex: automatic capture stopped: "} + e.what());
    } catch (...) {
        err.line("Orvex: automatic capture stopped: unknown error");
    }
}

}  // namespace orvex
