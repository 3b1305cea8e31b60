#include "orvex_render/launcher/recapture.h"

#include <cstdint>
#include <utility>

#include "orvex_render/desktop/host_window.h"
#include "orvex_render/launcher/capture_and_store.h"

namespace orvex {
namespace {

// After a recapture the window that had the foreground gets it back, once the
// capture's own window changes have settled.
constexpr std::uint32_t FOREGROUND_RETURN_PAUSE_MS = 100;

}  // namespace

RecaptureOperation compose_recapture(WindowSystem& ws, CaptureSlot& slot,
                                     std::function<CaptureOutcome()> capture) {
    return [&ws, &slot, capture = std::move(capture)]() -> RecaptureResult {
        const Hwnd previous = ws.GetForegroundWindow();
        StoredCapture stored = capture_and_store(capture, slot);
        if (!stored.stored) return {false, std::move(stored.reason)};
        ws.Sleep(FOREGROUND_RETURN_PAUSE_MS);
        _force_foreground(ws, previous);
        return {true, {}};
    };
}

}  // namespace orvex
