#pragma once
// The auto-capture watcher: while no capture exists it tries again and again, so
// the view arrives by itself once ArchiCAD has opened.

#include <chrono>
#include <functional>

#include "orvex_render/base/console.h"
#include "orvex_render/base/stop_event.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/capture/capture_strategy.h"

namespace orvex {

// Runs on a thread of its own until the stop event is set: an attempt at once,
// then one `interval` after the end of the previous, while the slot is empty.
// An unexpected failure (an exception) ends it with a line on err.
void _watcher(StopEvent& stop, CaptureSlot& slot, const std::function<CaptureOutcome()>& capture,
              Console& out, Console& err,
              std::chrono::milliseconds interval = std::chrono::seconds{3});

}  // namespace orvex
