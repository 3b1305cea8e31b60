/*
 * Runs one capture and stores its picture in the slot; without a picture the slot is left
 * untouched and only the reason comes back.
 */
#include "orvex_render/launcher/capture_and_store.h"

#include <utility>

namespace orvex {

StoredCapture capture_and_store(const std::function<CaptureOutcome()>& capture, CaptureSlot& slot) {
    CaptureOutcome outcome = capture();
    if (!outcome.picture) return {.reason = std::move(outcome.reason)};
    slot.store(*outcome.picture);
    return {.stored = true,
            .width = outcome.picture->width,
            .height = outcome.picture->height,
            .reason = {}};
}

}  // namespace orvex
