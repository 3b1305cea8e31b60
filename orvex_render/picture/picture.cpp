#include "orvex_render/picture/picture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvex {
namespace {

std::size_t pixel_count(int width, int height) {
    return static_cast<std::size_t>(std::max(0, width)) *
           static_cast<std::size_t>(std::max(0, height));
}

}  // namespace

MeasuredPicture measured_picture_from_bgra(std::vector<std::uint8_t> bgra, int width, int height) {
    const std::size_t pixels = pixel_count(width, height);
    if (bgra.size() < pixels * 4) throw std::invalid_argument("pixel buffer shorter than its size");
    ChannelExtremes extremes;
    bgra_to_rgb_measured(bgra.data(), pixels, bgra.data(), extremes);
    // Shrinking keeps the memory: the picture lives only until it is encoded.
    bgra.resize(pixels * 3);
    return {{std::max(0, width), std::max(0, height), std::move(bgra)}, extremes.ranges()};
}

MeasuredPicture measured_crop(Picture&& picture, int left, int top, int right, int bottom) {
    if (picture.rgb.size() < pixel_count(picture.width, picture.height) * 3)
        throw std::invalid_argument("picture buffer shorter than its size");
    if (left < 0 || top < 0 || right < left || bottom < top || right > picture.width ||
        bottom > picture.height)
        throw std::out_of_range("crop box outside the picture");
    const int full_width = picture.width;
    MeasuredPicture out{std::move(picture), std::nullopt};
    Picture& crop = out.picture;
    crop.width = right - left;
    crop.height = bottom - top;
    const std::size_t row_bytes = static_cast<std::size_t>(crop.width) * 3;
    ChannelExtremes extremes;
    // Row y moves from (top + y) * full_width + left to y * width pixels, never later in
    // the buffer, so moving rows in order never overwrites one still to be moved; each row
    // is measured while it is still in the cache.
    for (int y = 0; y < crop.height; ++y) {
        const std::size_t from =
            (static_cast<std::size_t>(top + y) * static_cast<std::size_t>(full_width) + left) * 3;
        std::uint8_t* row = crop.rgb.data() + static_cast<std::size_t>(y) * row_bytes;
        std::memmove(row, crop.rgb.data() + from, row_bytes);
        extremes.add_rgb(row, static_cast<std::size_t>(crop.width));
    }
    crop.rgb.resize(row_bytes * static_cast<std::size_t>(crop.height));
    out.ranges = extremes.ranges();
    return out;
}

}  // namespace orvex
