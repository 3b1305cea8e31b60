/*
 * Loads a PNG file as a plain RGB picture: the bytes are read, decoded, then repacked to three per
 * pixel. A failed read and a failed decode both give std::nullopt.
 */
#include "tests/support/rgb_picture_file.h"

#include "orvex_render/picture/png_decoder.h"
#include "tests/support/file_bytes.h"

namespace orvex::testing {

std::optional<Picture> read_rgb_picture(const std::filesystem::path& path) {
    const auto bytes = read_file_bytes(path);
    const auto png = bytes ? decode_png(*bytes) : std::nullopt;
    if (!png) return std::nullopt;
    Picture picture{static_cast<int>(png->width), static_cast<int>(png->height), {}};
    picture.rgb.reserve(std::size_t{png->width} * png->height * 3);
    // Steps by whole pixels but copies three bytes: with four channels it reads at 0, 4, 8 and
    // drops the fourth.
    for (std::size_t i = 0; i < png->pixels.size(); i += static_cast<std::size_t>(png->channels))
        picture.rgb.insert(picture.rgb.end(), &png->pixels[i], &png->pixels[i] + 3);
    return picture;
}

}  // namespace orvex::testing
