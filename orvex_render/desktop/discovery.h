#pragma once
// Which top-level window is ArchiCAD's main window right now.

#include <cstdint>
#include <optional>
#include <set>

#include "orvex_render/base/console.h"
#include "orvex_render/desktop/host_window.h"
#include "orvex_render/desktop/window_system.h"

namespace orvex {

// Processes whose executable name says ArchiCAD or Graphisoft; empty on any failure.
std::set<std::uint32_t> _get_archicad_pids(WindowSystem& ws) noexcept;

// The second pass: its own enumeration, matching by process when host_pids is not
// empty and by title otherwise; prints the diagnostics when it finds nothing.
std::optional<HostWindow> _find_archicad_winapi(WindowSystem& ws, Console& out,
                                                const std::set<std::uint32_t>& host_pids) noexcept;

// The host window, or std::nullopt (after the diagnostics) when there is none.
std::optional<HostWindow> find_archicad_window(WindowSystem& ws, Console& out) noexcept;

}  // namespace orvex
