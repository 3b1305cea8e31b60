#pragma once
// The one way the program captures ArchiCAD's clean 3D view.

#include <optional>
#include <string>

#include "orvex_render/capture/picture.h"
#include "orvex_render/desktop/window_system.h"
#include "orvex_render/launcher/console.h"

namespace orvex {

// Exactly one of the two is present: a picture, or the reason there is none
// ("no_window", or "grab_failed: " and the grab's error text).
struct CaptureOutcome {
    std::optional<Picture> picture;
    std::string reason;
};

CaptureOutcome capture_archicad(WindowSystem& ws, Console& out);

}  // namespace orvex
