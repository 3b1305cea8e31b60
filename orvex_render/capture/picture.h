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

// Largest minus smallest value of red, green and blue.
using ChannelRanges = std::array<int, 3>;

// A picture with the ranges of its channels, measured while it was made so that the blank
// test needs no pass of its own; std::nullopt for a picture without pixels.
struct MeasuredPicture {
    Picture picture;
    std::optional<ChannelRanges> ranges;
};

// From a top-down 32-bit buffer of blue, green, red, fourth byte; the fourth is dropped.
// A size that is not positive gives a picture without pixels.
Picture picture_from_bgra(const std::uint8_t* bgra, int width, int height);

// picture_from_bgra and channel_ranges in one pass over the pixels.
MeasuredPicture measured_picture_from_bgra(const std::uint8_t* bgra, int width, int height);

// The box [left, right) x [top, bottom); throws std::out_of_range when it does not lie
// inside the picture, std::invalid_argument when the buffer is shorter than the size.
Picture crop(const Picture& picture, int left, int top, int right, int bottom);

// crop and channel_ranges of the crop in one pass. It takes the picture over and crops it
// in its own buffer, so the crop costs no second frame.
MeasuredPicture measured_crop(Picture&& picture, int left, int top, int right, int bottom);

// std::nullopt for a picture without pixels or whose buffer is shorter than its size.
std::optional<ChannelRanges> channel_ranges(const Picture& picture);

}  // namespace orvex
