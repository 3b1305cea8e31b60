#pragma once
// The image facility's screen grab: what the screen shows in a rectangle.

#include <optional>
#include <string>

#include "orvex_render/desktop/window_system.h"
#include "orvex_render/picture/picture.h"

namespace orvex {

// Exactly one of the two is present.
struct ScreenGrab {
    std::optional<Picture> picture;
    std::string error;  // e.g. "BitBlt failed (error 6)"; "" with a picture
};

// The rectangle in screen coordinates across all monitors, layered windows
// included, as a picture of its width x height.
ScreenGrab grab_screen(WindowSystem& ws, const Rect& area) noexcept;

}  // namespace orvex
