#pragma once
// The choice that discovery and the pane search both make among windows.

#include <vector>

namespace orvex {

// The first item of the largest area among those in_pool accepts, as a stable sort
// by descending area would put it first; nullptr when in_pool accepts none.
template <typename Item, typename Area, typename InPool>
const Item* first_largest(const std::vector<Item>& items, Area area, InPool in_pool) {
    const Item* best = nullptr;
    decltype(area(items.front())) best_area{};
    for (const Item& item : items) {
        if (!in_pool(item)) continue;
        const auto item_area = area(item);
        if (best == nullptr || item_area > best_area) {
            best = &item;
            best_area = item_area;
        }
    }
    return best;
}

}  // namespace orvex
