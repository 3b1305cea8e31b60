#include "orvex_render/picture/png_decoder.h"

#include <zlib.h>

#include <cstdlib>

namespace orvex {
namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// The zlib stream must end exactly where the image data ends and fill exactly `out`.
bool inflate_exactly(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(packed.data());
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&zs, Z_FINISH);
    const bool whole = status == Z_STREAM_END && zs.avail_in == 0 && zs.avail_out == 0;
    inflateEnd(&zs);
    return whole;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// Undoes the five filters in place; false for an unknown filter type.
bool unfilter(std::vector<std::uint8_t>& data, std::size_t row_bytes, std::size_t rows,
              std::size_t bpp, std::vector<std::uint8_t>& pixels) {
    pixels.assign(row_bytes * rows, 0);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t filter = data[y * (row_bytes + 1)];
        const std::uint8_t* in = data.data() + y * (row_bytes + 1) + 1;
        std::uint8_t* cur = pixels.data() + y * row_bytes;
        const std::uint8_t* up = y > 0 ? cur - row_bytes : nullptr;
        for (std::size_t i = 0; i < row_bytes; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= bpp ? up[i - bpp] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    predicted = 0;
                    break;
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4:
                    predicted = paeth(a, b, c);
                    break;
                default:
                    return false;
            }
            cur[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<PngChunk>> read_png_chunks(std::span<const std::uint8_t> file) {
    if (file.size() < 8 || !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), file.begin()))
        return std::nullopt;
    std::vector<PngChunk> chunks;
    std::size_t at = 8;
    while (at < file.size()) {
        if (file.size() - at < 12) return std::nullopt;
        const std::uint32_t length = get_u32(&file[at]);
        if (file.size() - at - 12 < length) return std::nullopt;
        const std::uint8_t* type = &file[at + 4];
        const std::uint8_t* data = type + 4;
        const uLong crc = crc32(0L, type, static_cast<uInt>(length + 4));
        chunks.push_back({std::string(type, type + 4),
                          std::vector<std::uint8_t>(data, data + length),
                          crc == get_u32(data + length)});
        at += 12 + std::size_t{length};
    }
    return chunks;
}

std::optional<DecodedPng> decode_png(std::span<const std::uint8_t> file) {
    const auto chunks = read_png_chunks(file);
    if (!chunks || chunks->size() < 3) return std::nullopt;
    for (const PngChunk& chunk : *chunks)
        if (!chunk.crc_ok) return std::nullopt;
    const PngChunk& header = chunks->front();
    if (header.type != "IHDR" || header.data.size() != 13 || chunks->back().type != "IEND")
        return std::nullopt;

    DecodedPng png;
    png.width = get_u32(&header.data[0]);
    png.height = get_u32(&header.data[4]);
    png.bit_depth = header.data[8];
    png.colour_type = header.data[9];
    png.interlace = header.data[12];
    png.channels = png.colour_type == 2 ? 3 : png.colour_type == 6 ? 4 : 0;
    if (png.width == 0 || png.height == 0 || png.bit_depth != 8 || png.channels == 0 ||
        header.data[10] != 0 || header.data[11] != 0 || png.interlace != 0)
        return std::nullopt;

    // Image data chunks must follow one another; ancillary chunks may stand around them.
    std::vector<std::uint8_t> packed;
    bool data_seen = false, data_ended = false;
    for (std::size_t i = 1; i + 1 < chunks->size(); ++i) {
        const PngChunk& chunk = (*chunks)[i];
        if (chunk.type == "IDAT") {
            if (data_ended) return std::nullopt;
            data_seen = true;
            packed.insert(packed.end(), chunk.data.begin(), chunk.data.end());
        } else if (chunk.type == "IHDR" || chunk.type == "IEND" || !(chunk.type[0] & 0x20)) {
            return std::nullopt;
        } else {
            data_ended = data_seen;
        }
    }

    const std::size_t row_bytes = std::size_t{png.width} * static_cast<std::size_t>(png.channels);
    std::vector<std::uint8_t> filtered((row_bytes + 1) * png.height);
    if (!data_seen || !inflate_exactly(packed, filtered)) return std::nullopt;
    if (!unfilter(filtered, row_bytes, png.height, static_cast<std::size_t>(png.channels),
                  png.pixels))
        return std::nullopt;
    return png;
}

}  // namespace orvex
