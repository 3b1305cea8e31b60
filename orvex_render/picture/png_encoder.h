#pragma once
// The PNG form of a capture: a complete 8-bit RGB file without alpha.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "orvex_render/picture/picture.h"

namespace orvex {

// Throws std::invalid_argument for a picture without pixels or whose buffer does not
// match its size, std::length_error for rows beyond 1 GiB, std::bad_alloc when memory
// runs out.
std::vector<std::uint8_t> encode_png(const Picture& picture);

// The same bytes, encoded on at most max_threads threads (the caller's included).
std::vector<std::uint8_t> encode_png(const Picture& picture, int max_threads);

// Replaces the file; throws std::system_error when it cannot be written.
void write_png_file(const Picture& picture, const std::filesystem::path& path);

}  // namespace orvex
