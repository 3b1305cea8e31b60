#pragma once
// The bridge's recapture as the launcher composes it: a fresh capture stored in the
// slot, and the foreground given back to the window that had it before.

#include <functional>

#include "orvex_render/bridge/bridge_handler.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/capture/capture_strategy.h"
#include "orvex_render/desktop/window_system.h"

namespace orvex {

// Runs on the bridge's capture thread, which also calls GetForegroundWindow and gives
// the foreground back, so the serving thread never waits for it. Throws what the
// capture or the store throws.
RecaptureOperation compose_recapture(WindowSystem& ws, CaptureSlot& slot,
                                     std::function<CaptureOutcome()> capture);

}  // namespace orvex
