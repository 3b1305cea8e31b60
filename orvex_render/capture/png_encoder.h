#pragma once
// The PNG form of a capture: a complete 8-bit RGB file without alpha.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "orvex_render/capture/picture.h"

namespace orvex {

std::vector<std::uint8_t> encode_png(const Picture& picture);

// Replaces the file; throws std::system_error when it cannot be written.
void write_png_file(const Picture& picture, const std::filesystem::path& path);

}  // namespace orvex
