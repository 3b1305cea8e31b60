#pragma once

#include <filesystem>
#include <optional>

#include "orvex_render/picture/picture.h"

namespace orvex::testing {

// The 8-bit RGB or RGBA PNG file as an RGB picture (an alpha channel is dropped);
// std::nullopt when it cannot be read or is another kind of PNG.
std::optional<Picture> read_rgb_picture(const std::filesystem::path& path);

}  // namespace orvex::testing
