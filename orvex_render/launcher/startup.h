#pragma once

#include "orvex_render/desktop/window_system.h"

namespace orvex {

// Per-monitor DPI awareness, best level first; silent whatever happens.
void _make_dpi_aware(WindowSystem& ws) noexcept;

}  // namespace orvex
