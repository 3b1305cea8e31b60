#include "orvex_render/picture/png_encoder.h"

#include <stdexcept>

#include "orvex_render/picture/banded_png.h"
#include "orvex_render/picture/output_file.h"
#include "orvex_render/picture/png_band.h"

namespace orvex {
namespace {

// Bands of about this many filtered bytes: eight per thread at 1920x1080 on eight threads,
// so that threads that drew cheap bands (plain sky, empty paper) take more and none waits
// long for the last one.
constexpr std::size_t BAND_BYTES = 96 * 1024;
// Adler-32 combining counts a band's bytes in a z_off_t, 32 bits on Windows, and a band
// never holds less than a row.
constexpr std::size_t MAX_ROW_BYTES = std::size_t{1} << 30;
constexpr int DEFAULT_THREADS = 8;

void check_picture(const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0)
        throw std::invalid_argument("a PNG needs at least one pixel");
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    if (row_bytes + 1 > MAX_ROW_BYTES) throw std::length_error("picture too wide for PNG encoding");
    if (picture.rgb.size() != row_bytes * static_cast<std::size_t>(picture.height))
        throw std::invalid_argument("picture buffer does not match its size");
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Picture& picture) {
    return encode_png(picture, DEFAULT_THREADS);
}

std::vector<std::uint8_t> encode_png(const Picture& picture, int max_threads) {
    check_picture(picture);
    return encode_banded_png<BandEncoder>(picture, max_threads, BAND_BYTES);
}

void write_png_file(const Picture& picture, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = encode_png(picture);
    OutputFile file{path};
    file.write(bytes);
    file.close();
}

}  // namespace orvex
