#include "orvex_render/capture/picture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvex {
namespace {

std::size_t pixel_count(int width, int height) {
    return static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height));
}

// Four pixels at a time through 64-bit words: each 32-bit pixel B | G << 8 | R << 16
// becomes the 24-bit R | G << 8 | B << 16, and four of those fill 12 bytes.
void bgra_to_rgb(const std::uint8_t* bgra, std::size_t pixels, std::uint8_t* rgb) {
    const auto rgb_of = [](const std::uint8_t* p) -> std::uint64_t {
        return std::uint64_t{p[2]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[0]} << 16;
    };
    std::size_t i = 0;
    for (; i + 4 <= pixels; i += 4, bgra += 16, rgb += 12) {
        const std::uint64_t p0 = rgb_of(bgra), p1 = rgb_of(bgra + 4), p2 = rgb_of(bgra + 8),
                            p3 = rgb_of(bgra + 12);
        const std::uint64_t low = p0 | p1 << 24 | p2 << 48;
        const std::uint32_t high = static_cast<std::uint32_t>(p2 >> 16 | p3 << 8);
        std::uint8_t bytes[12];
        for (int k = 0; k < 8; ++k) bytes[k] = static_cast<std::uint8_t>(low >> (8 * k));
        for (int k = 0; k < 4; ++k) bytes[8 + k] = static_cast<std::uint8_t>(high >> (8 * k));
        std::memcpy(rgb, bytes, 12);
    }
    for (; i < pixels; ++i, bgra += 4, rgb += 3) {
        rgb[0] = bgra[2];
        rgb[1] = bgra[1];
        rgb[2] = bgra[0];
    }
}

// Smallest and largest value per channel, over as many pixels as are added.
class Extremes {
public:
    // Sixteen pixels a step in 48 byte lanes (a whole number of pixels), which compilers
    // turn into vector minima and maxima; lane k belongs to channel k % 3.
    void add(const std::uint8_t* rgb, std::size_t pixels) {
        const std::size_t bytes = pixels * 3;
        std::size_t i = 0;
        if (bytes >= LANES) {
            std::uint8_t lo[LANES], hi[LANES];
            for (std::size_t k = 0; k < LANES; ++k) {
                lo[k] = lo_[k % 3];
                hi[k] = hi_[k % 3];
            }
            for (; i + LANES <= bytes; i += LANES)
                for (std::size_t k = 0; k < LANES; ++k) {
                    lo[k] = std::min(lo[k], rgb[i + k]);
                    hi[k] = std::max(hi[k], rgb[i + k]);
                }
            fold(lo, hi, LANES);
        }
        fold(rgb + i, rgb + i, bytes - i);
    }

    std::optional<ChannelRanges> ranges() const {
        if (lo_[0] > hi_[0]) return std::nullopt;  // nothing was added
        return ChannelRanges{hi_[0] - lo_[0], hi_[1] - lo_[1], hi_[2] - lo_[2]};
    }

private:
    static constexpr std::size_t LANES = 48;

    // Takes in lanes of minima and maxima (or plain pixels, as their own extremes).
    void fold(const std::uint8_t* lo, const std::uint8_t* hi, std::size_t bytes) {
        for (std::size_t k = 0; k < bytes; ++k) {
            lo_[k % 3] = std::min(lo_[k % 3], lo[k]);
            hi_[k % 3] = std::max(hi_[k % 3], hi[k]);
        }
    }

    std::array<std::uint8_t, 3> lo_{255, 255, 255};
    std::array<std::uint8_t, 3> hi_{0, 0, 0};
};

void check_box(const Picture& picture, int left, int top, int right, int bottom) {
    if (picture.rgb.size() < pixel_count(picture.width, picture.height) * 3)
        throw std::invalid_argument("picture buffer shorter than its size");
    if (left < 0 || top < 0 || right < left || bottom < top || right > picture.width ||
        bottom > picture.height)
        throw std::out_of_range("crop box outside the picture");
}

// Converts row by row and measures each row while it is still in the cache.
MeasuredPicture convert(const std::uint8_t* bgra, int width, int height, bool measure) {
    MeasuredPicture out{{std::max(0, width), std::max(0, height), {}}, std::nullopt};
    const std::size_t pixels = pixel_count(width, height);
    if (pixels == 0) return out;
    out.picture.rgb.resize(pixels * 3);
    const std::size_t row_pixels = static_cast<std::size_t>(width);
    Extremes extremes;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = out.picture.row(y);
        bgra_to_rgb(bgra + static_cast<std::size_t>(y) * row_pixels * 4, row_pixels, row);
        if (measure) extremes.add(row, row_pixels);
    }
    if (measure) out.ranges = extremes.ranges();
    return out;
}

}  // namespace

Picture picture_from_bgra(const std::uint8_t* bgra, int width, int height) {
    return convert(bgra, width, height, false).picture;
}

MeasuredPicture measured_picture_from_bgra(const std::uint8_t* bgra, int width, int height) {
    return convert(bgra, width, height, true);
}

Picture crop(const Picture& picture, int left, int top, int right, int bottom) {
    check_box(picture, left, top, right, bottom);
    Picture out{right - left, bottom - top, {}};
    const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 3;
    out.rgb.resize(row_bytes * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.row(y), picture.row(top + y) + static_cast<std::size_t>(left) * 3, row_bytes);
    return out;
}

MeasuredPicture measured_crop(Picture&& picture, int left, int top, int right, int bottom) {
    check_box(picture, left, top, right, bottom);
    const int full_width = picture.width;
    MeasuredPicture out{std::move(picture), std::nullopt};
    Picture& crop = out.picture;
    crop.width = right - left;
    crop.height = bottom - top;
    const std::size_t row_bytes = static_cast<std::size_t>(crop.width) * 3;
    Extremes extremes;
    // Row y moves from (top + y) * full_width + left to y * width pixels, never later in
    // the buffer, so moving rows in order never overwrites one still to be moved.
    for (int y = 0; y < crop.height; ++y) {
        const std::size_t from =
            (static_cast<std::size_t>(top + y) * static_cast<std::size_t>(full_width) + left) * 3;
        std::uint8_t* row = crop.rgb.data() + static_cast<std::size_t>(y) * row_bytes;
        std::memmove(row, crop.rgb.data() + from, row_bytes);
        extremes.add(row, static_cast<std::size_t>(crop.width));
    }
    crop.rgb.resize(row_bytes * static_cast<std::size_t>(crop.height));
    out.ranges = extremes.ranges();
    return out;
}

std::optional<ChannelRanges> channel_ranges(const Picture& picture) {
    const std::size_t pixels = pixel_count(picture.width, picture.height);
    if (pixels == 0 || picture.rgb.size() < pixels * 3) return std::nullopt;
    Extremes extremes;
    extremes.add(picture.rgb.data(), pixels);
    return extremes.ranges();
}

}  // namespace orvex
