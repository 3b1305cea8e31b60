#include "orvex_render/picture/banded_png.h"

#include <zlib.h>

#include <initializer_list>
#include <iterator>

#include "orvex_render/picture/png_chunks.h"

namespace orvex {
namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::vector<std::uint8_t> big_endian(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> out;
    for (const std::uint32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    return out;
}

}  // namespace

std::vector<std::uint8_t> assemble_banded_png(int width, int height,
                                              std::span<const EncodedBand> bands) {
    std::size_t total = 0;
    for (const EncodedBand& band : bands) total += band.idat_chunks.size();
    std::vector<std::uint8_t> out(std::begin(SIGNATURE), std::end(SIGNATURE));
    out.reserve(total + 128);
    std::vector<std::uint8_t> header =
        big_endian({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
    // 8-bit RGB, deflate, filter method 0, no interlace
    header.insert(header.end(), {8, 2, 0, 0, 0});
    append_png_chunk(out, "IHDR", header);

    uLong adler = bands.front().adler;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        out.insert(out.end(), bands[i].idat_chunks.begin(), bands[i].idat_chunks.end());
        if (i > 0)
            adler = adler32_combine(adler, bands[i].adler,
                                    static_cast<z_off_t>(bands[i].filtered_bytes));
    }
    append_png_chunk(out, "IDAT", big_endian({static_cast<std::uint32_t>(adler)}));
    append_png_chunk(out, "IEND", {});
    return out;
}

}  // namespace orvex
