#pragma once
// The image facility's RGB picture: width x height, three 8-bit channels, top row
// first, rows packed. Whoever receives one owns it.

#include <cstdint>
#include <optional>
#include <vector>

#include "orvex_render/picture/pixel_kernels.h"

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

// A picture with the ranges of its channels, measured while it was made so that the blank
// test needs no pass of its own; std::nullopt for a picture without pixels.
struct MeasuredPicture {
    Picture picture;
    std::optional<ChannelRanges> ranges;
};

// From a top-down buffer of width x height 32-bit pixels (blue, green, red, fourth byte;
// the fourth is dropped), converted in the buffer's own memory, so that a capture never
// holds two frames. A size that is not positive gives a picture without pixels; throws
// std::invalid_argument when the buffer is shorter than the size.
MeasuredPicture measured_picture_from_bgra(std::vector<std::uint8_t> bgra, int width, int height);

// The box [left, right) x [top, bottom), cut out in the picture's own buffer, with the
// ranges of the crop. Throws std::out_of_range when the box does not lie inside the
// picture, std::invalid_argument when the buffer is shorter than the size.
MeasuredPicture measured_crop(Picture&& picture, int left, int top, int right, int bottom);

}  // namespace orvex
