#include "orvex_render/desktop/window_lister.h"

#include <utility>

#include "orvex_render/desktop/window_queries.h"

namespace orvex {

WindowListing list_windows(WindowSystem& ws) {
    WindowListing listing;
    const int completed = ws.EnumWindows([&](Hwnd window) {
        if (!is_visible(ws, window)) return true;
        // Read in full before it joins the list: a visit cut short adds nothing.
        ListedWindow listed;
        listed.window = window;
        listed.title_length = window_text_length(ws, window);
        listed.title = window_text(ws, window, listed.title_length);
        listed.process_id = window_process_id(ws, window);
        listed.minimized = is_minimized(ws, window);
        listed.rect = window_rect(ws, window);
        listing.windows.push_back(std::move(listed));
        return true;
    });
    // The visit never stops the walk, so 0 means the enumeration itself failed.
    listing.complete = completed != 0;
    return listing;
}

}  // namespace orvex
