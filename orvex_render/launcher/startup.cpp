#include "orvex_render/launcher/startup.h"

namespace orvex {

void _make_dpi_aware(WindowSystem& ws) noexcept {
    const auto per_monitor_v2 = ws.SetProcessDpiAwarenessContext(DPI_CONTEXT_PER_MONITOR_V2);
    if (per_monitor_v2.value_or(0) != 0) return;
    // A refusal here (the manifest may already have set the awareness) still ends
    // the set-up; only a system without shcore falls back to the oldest call.
    if (ws.SetProcessDpiAwareness(PROCESS_PER_MONITOR_AWARE).has_value()) return;
    ws.SetProcessDPIAware();
}

}  // namespace orvex
