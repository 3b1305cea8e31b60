#pragma once
// A window's pixels as the window paints them itself, and the test that tells a
// capture in which the GPU-drawn content did not come over.

#include <optional>

#include "orvex_render/desktop/window_system.h"
#include "orvex_render/picture/picture.h"

namespace orvex {

// The whole window, frame included, with its top-left corner at the picture's, in
// a picture of exactly width x height (beyond the window it stays black), measured
// for the blank test in the same pass; std::nullopt when any step fails. Covered or
// background windows work too.
std::optional<MeasuredPicture> _capture_hwnd_pw(WindowSystem& ws, Hwnd window, int width,
                                                int height) noexcept;

// One flat colour within a small tolerance, from the ranges measured with the
// picture; a picture that could not be measured is not blank, so that its caller
// keeps it.
bool _looks_blank(const MeasuredPicture& picture) noexcept;

}  // namespace orvex
