#pragma once
// The image facility's RGB picture: width x height, three 8-bit channels, top row
// first, rows packed. Whoever receives one owns it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvex {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3 bytes

    const std::uint8_t* row(int y) const {
        return rgb.data() + static_cast<std::size_t>(y) * width * 3;
    }
    std::uint8_t* row(int y) { return rgb.data() + static_cast<std::size_t>(y) * width * 3; }
};

// From a top-down 32-bit buffer of blue, green, red, fourth byte; the fourth is dropped.
Picture picture_from_bgra(const std::uint8_t* bgra, int width, int height);

// The box [left, right) x [top, bottom), which must lie inside the picture.
Picture crop(const Picture& picture, int left, int top, int right, int bottom);

// Largest minus smallest value of red, green and blue; std::nullopt for an empty picture.
std::optional<std::array<int, 3>> channel_ranges(const Picture& picture);

}  // namespace orvex
