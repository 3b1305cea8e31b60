#pragma once
// Finds the clean 3D canvas among the host window's descendants.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvex_render/desktop/host_window.h"
#include "orvex_render/desktop/window_system.h"

namespace orvex {

struct PaneResult {
    Hwnd window{};
    Rect rect;  // as read during the search, never re-read
};

struct PaneDiagEntry {
    bool chosen = false;
    Hwnd hwnd{};
    std::u16string cls;
    std::int32_t w = 0;
    std::int32_t h = 0;
    // Share of the host area in tenths of a percent, rounded half to even on the exact
    // integer ratio (so 50.0 and ties are exact); std::nullopt on the chosen entry.
    std::optional<std::int64_t> pct_tenths;
    bool leaf = false;
    bool central = false;
};

// Whether a visible descendant covers at least frac * own_area. Throws only when
// memory runs out, so that the pane search can give up instead of guessing.
bool _has_large_child(WindowSystem& ws, Hwnd window, std::int64_t own_area, double frac = 0.45);

// std::nullopt when no descendant qualifies or the search fails. With diag, the
// candidate entries and then the chosen one are appended to it; entries appended
// before a failure stay.
std::optional<PaneResult> _find_doc_pane(WindowSystem& ws, const HostWindow& host,
                                         std::vector<PaneDiagEntry>* diag = nullptr) noexcept;

}  // namespace orvex
