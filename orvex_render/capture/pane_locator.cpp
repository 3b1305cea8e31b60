#include "orvex_render/capture/pane_locator.h"

#include <algorithm>
#include <array>
#include <compare>
#include <exception>
#include <functional>

#include "orvex_render/desktop/first_largest.h"
#include "orvex_render/desktop/window_queries.h"

namespace orvex {
namespace {

constexpr std::u16string_view CANVAS_CLASS = u"DGUserItemClass";
constexpr std::int64_t CANVAS_MIN_SIDE = 200;  // a candidate is wider and higher than this

// An exact 128-bit product of two 64-bit values: window areas times the band's
// factors outgrow 64 bits for extreme (yet representable) rectangles.
struct Product {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    auto operator<=>(const Product&) const = default;
};

Product product(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t HALF = 0xFFFFFFFFu;
    const std::uint64_t lo_lo = (a & HALF) * (b & HALF);
    const std::uint64_t hi_lo = (a >> 32) * (b & HALF);
    const std::uint64_t lo_hi = (a & HALF) * (b >> 32);
    const std::uint64_t hi_hi = (a >> 32) * (b >> 32);
    const std::uint64_t cross = (lo_lo >> 32) + (hi_lo & HALF) + lo_hi;
    return {hi_hi + (hi_lo >> 32) + (cross >> 32), (cross << 32) | (lo_lo & HALF)};
}

struct Candidate {
    std::int64_t area = 0;
    Hwnd window{};
    Rect rect;
    bool leaf = false;
    bool central = false;
    std::u16string cls;
};

// The width and height of a rectangle without the 32-bit overflow of right - left.
std::int64_t extent(std::int32_t from, std::int32_t to) {
    return std::int64_t{to} - from;
}

// 0.15 = 3/20 and 0.985 = 197/200 as exact fractions: an area equal to either
// bound is outside the band.
bool in_size_band(std::int64_t w, std::int64_t h, std::int64_t host_area) {
    if (w <= CANVAS_MIN_SIDE || h <= CANVAS_MIN_SIDE) return false;
    const std::uint64_t area = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    const auto host = static_cast<std::uint64_t>(host_area);
    return product(3, host) < product(20, area) && product(200, area) < product(197, host);
}

// Both centres doubled keeps the test in integers: |(l + r) - (2 hl + hw)| <= 0.44 hw.
bool is_central(const Rect& r, const HostWindow& host) {
    const std::int64_t offset =
        std::int64_t{r.left} + r.right - (2 * std::int64_t{host.left} + host.width);
    const std::int64_t distance = offset < 0 ? -offset : offset;
    return 100 * distance <= 44 * std::int64_t{host.width};
}

// round_half_even(1000 * area / host_area) for 0 < area < host_area, as every
// candidate's area is: the quotient (below 1000) is bisected on exact products.
std::int64_t pct_tenths(std::int64_t area, std::int64_t host_area) {
    const auto a = static_cast<std::uint64_t>(area);
    const auto host = static_cast<std::uint64_t>(host_area);
    std::uint64_t lo = 0, hi = 999;
    while (lo < hi) {
        const std::uint64_t mid = (lo + hi + 1) / 2;
        if (product(mid, host) <= product(1000, a))
            lo = mid;
        else
            hi = mid - 1;
    }
    const auto half = product(2000, a) <=> product(2 * lo + 1, host);
    if (half < 0) return static_cast<std::int64_t>(lo);
    if (half > 0) return static_cast<std::int64_t>(lo + 1);
    return static_cast<std::int64_t>(lo + (lo & 1));
}

// Runs the enumeration so that a failure inside the visit ends it and surfaces
// here, whether or not the window system swallows what a callback throws.
void visit_descendants(WindowSystem& ws, Hwnd parent, const std::function<bool(Hwnd)>& visit) {
    std::exception_ptr failure;
    ws.EnumChildWindows(parent, [&](Hwnd child) {
        try {
            return visit(child);
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    if (failure) std::rethrow_exception(failure);
}

std::int64_t candidate_area(const Candidate& c) {
    return c.area;
}

// The largest of the first pool that holds any; equal areas keep the order of
// enumeration.
const Candidate& choose(const std::vector<Candidate>& candidates) {
    const std::array<std::function<bool(const Candidate&)>, 3> preferred_pools{
        [](const Candidate& c) { return c.cls == CANVAS_CLASS && c.central; },
        [](const Candidate& c) { return c.leaf && c.central; },
        [](const Candidate& c) { return c.leaf; },
    };
    for (const auto& in_pool : preferred_pools)
        if (const Candidate* c = first_largest(candidates, candidate_area, in_pool)) return *c;
    return *first_largest(candidates, candidate_area, [](const Candidate&) { return true; });
}

PaneDiagEntry entry_for(const Candidate& c) {
    return PaneDiagEntry{false,
                         c.window,
                         c.cls,
                         static_cast<std::int32_t>(extent(c.rect.left, c.rect.right)),
                         static_cast<std::int32_t>(extent(c.rect.top, c.rect.bottom)),
                         std::nullopt,
                         c.leaf,
                         c.central};
}

}  // namespace

bool _has_large_child(WindowSystem& ws, Hwnd window, std::int64_t own_area, double frac) {
    if (own_area <= 0) return false;
    // In doubles, as the fraction is one: the product rounds to the nearest double,
    // so a descendant of exactly 45 % meets it (a wider type would land just above).
    const double threshold = frac * static_cast<double>(own_area);
    bool hit = false;
    visit_descendants(ws, window, [&](Hwnd child) {
        if (!is_visible(ws, child)) return true;
        const Rect r = window_rect(ws, child);
        const double area = static_cast<double>(extent(r.left, r.right)) *
                            static_cast<double>(extent(r.top, r.bottom));
        hit = area >= threshold;
        return !hit;
    });
    return hit;
}

std::optional<PaneResult> _find_doc_pane(WindowSystem& ws, const HostWindow& host,
                                         std::vector<PaneDiagEntry>* diag) noexcept {
    try {
        const std::int64_t host_area =
            std::max<std::int64_t>(1, std::int64_t{host.width} * host.height);
        std::vector<Candidate> candidates;
        visit_descendants(ws, host._hWnd, [&](Hwnd child) {
            if (!is_visible(ws, child)) return true;
            const Rect r = window_rect(ws, child);
            const std::int64_t w = extent(r.left, r.right);
            const std::int64_t h = extent(r.top, r.bottom);
            if (in_size_band(w, h, host_area))
                candidates.push_back({w * h, child, r, false, false, {}});
            return true;
        });
        if (candidates.empty()) return std::nullopt;

        for (Candidate& c : candidates) {
            c.cls = _win_class(ws, c.window);
            c.leaf = !_has_large_child(ws, c.window, c.area);
            c.central = is_central(c.rect, host);
            if (diag != nullptr) {
                PaneDiagEntry entry = entry_for(c);
                entry.pct_tenths = pct_tenths(c.area, host_area);
                diag->push_back(std::move(entry));
            }
        }

        const Candidate& chosen = choose(candidates);
        if (diag != nullptr) {
            PaneDiagEntry entry = entry_for(chosen);
            entry.chosen = true;
            diag->push_back(std::move(entry));
        }
        return PaneResult{chosen.window, chosen.rect};
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace orvex
