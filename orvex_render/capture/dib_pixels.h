#pragma once
// Reading a bitmap's pixels back from GDI.

#include <cstdint>
#include <optional>
#include <vector>

#include "orvex_render/desktop/window_system.h"

namespace orvex {

// The bitmap's width x height pixels as 32-bit rows, top row first, each pixel blue,
// green, red and a fourth byte; std::nullopt when GetDIBits copies no line.
// Throws std::bad_alloc when the buffer cannot be had.
std::optional<std::vector<std::uint8_t>> read_dib_pixels(WindowSystem& ws, Hdc dc, Hgdiobj bitmap,
                                                         int width, int height);

}  // namespace orvex
