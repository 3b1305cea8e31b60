/*
 * Turns 32-bit blue-green-red pixels into packed RGB pictures, cuts boxes out of them and measures
 * how far each channel spreads. The functions share no state and each returns a new value. All
 * rely on rows that follow one another without padding, three bytes to a pixel.
 */
#include "orvex_render/capture/picture.h"

#include <algorithm>
#include <cstring>

namespace orvex {

Picture picture_from_bgra(const std::uint8_t* bgra, int width, int height) {
    Picture out{width, height, {}};
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    out.rgb.resize(pixels * 3);
    std::uint8_t* dst = out.rgb.data();
    for (std::size_t i = 0; i < pixels; ++i, bgra += 4, dst += 3) {
        dst[0] = bgra[2];
        dst[1] = bgra[1];
        dst[2] = bgra[0];
    }
    return out;
}

Picture crop(const Picture& picture, int left, int top, int right, int bottom) {
    Picture out{right - left, bottom - top, {}};
    // With left 10 and right 30 a row is 20 pixels or 60 bytes, copied from byte 30 of the source
    // row.
    const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 3;
    out.rgb.resize(row_bytes * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.row(y), picture.row(top + y) + static_cast<std::size_t>(left) * 3,
                    row_bytes);
    return out;
}

std::optional<std::array<int, 3>> channel_ranges(const Picture& picture) {
    // A negative side counts as 0, since a direct cast would make it a huge std::size_t.
    const std::size_t pixels = static_cast<std::size_t>(std::max(0, picture.width)) *
                               static_cast<std::size_t>(std::max(0, picture.height));
    // Without pixels the loop would not run and each range would come out as 0 - 255 = -255.
    if (pixels == 0 || picture.rgb.size() < pixels * 3) return std::nullopt;
    std::array<std::uint8_t, 3> lo{255, 255, 255}, hi{0, 0, 0};
    const std::uint8_t* p = picture.rgb.data();
    for (std::size_t i = 0; i < pixels; ++i, p += 3)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    return std::array<int, 3>{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

}  // namespace orvex
