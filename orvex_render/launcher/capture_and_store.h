#pragma once
// The one road from a capture into the slot, for the start-up capture, the watcher
// and the recapture alike.

#include <functional>
#include <string>

#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/capture/capture_strategy.h"

namespace orvex {

// What one capture did: stored a picture of width x height, or stored nothing.
struct StoredCapture {
    bool stored = false;
    int width = 0;
    int height = 0;
    std::string reason;  // the outcome's reason when nothing was stored; may be ""
};

// Runs the capture and, when it gave a picture, stores it in the slot. Throws what
// the capture or the store throws, the slot then left as it was.
StoredCapture capture_and_store(const std::function<CaptureOutcome()>& capture, CaptureSlot& slot);

}  // namespace orvex
