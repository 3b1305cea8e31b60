#pragma once
// The one way the program captures ArchiCAD's clean 3D view.

#include <optional>
#include <string>

#include "orvex_render/base/console.h"
#include "orvex_render/desktop/host_window.h"
#include "orvex_render/desktop/window_system.h"
#include "orvex_render/picture/picture.h"

namespace orvex {

// Exactly one of the two is present: a picture, or the reason there is none
// ("no_window", or "grab_failed: " and the grab's error text).
struct CaptureOutcome {
    std::optional<Picture> picture;
    std::string reason;
};

// Finds the host window afresh and captures it.
CaptureOutcome capture_archicad(WindowSystem& ws, Console& out);

// The capture of a host window already found: restored when it was minimised, then
// the full-window crop, the canvas child and the screen grab in turn. Prints the
// one line that tells how the picture was had.
CaptureOutcome capture_host(WindowSystem& ws, Console& out, const HostWindow& host);

}  // namespace orvex
