// The encoder's files read back by zlib alone and by the project's reader, for pictures of
// every awkward shape and content, on every thread count up to eight.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orvex_render/picture/png_decoder.h"
#include "orvex_render/picture/png_encoder.h"

namespace orvex {
namespace {

enum class Kind { Noise, OneColour, Gradient, Drawing, Bands };

const char* name_of(Kind kind) {
    switch (kind) {
        case Kind::Noise:
            return "noise";
        case Kind::OneColour:
            return "one colour";
        case Kind::Gradient:
            return "gradient";
        case Kind::Drawing:
            return "drawing";
        case Kind::Bands:
            return "bands";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// Each channel value depends on the position, the kind and the seed alone. The seed shows only in
// Noise and Drawing; the other kinds are pure arithmetic on x, y and c.
Picture make_picture(int width, int height, Kind kind, unsigned seed) {
    std::mt19937 random{seed};
    Picture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    // Eight pixels of three channels, one row of the small shape. It is drawn for every kind, so
    // Noise starts 24 draws into the generator's sequence.
    std::vector<std::uint8_t> glyph(24);
    for (std::uint8_t& b : glyph) b = static_cast<std::uint8_t>(random());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = row + std::size_t(x) * 3;
            for (int c = 0; c < 3; ++c) {
                std::uint8_t v = 0;
                switch (kind) {
                    case Kind::Noise:
                        v = static_cast<std::uint8_t>(random());
                        break;
                    case Kind::OneColour:
                        v = static_cast<std::uint8_t>(200 + c);
                        break;
                    // The cast keeps the sum modulo 256, so the ramp wraps: at x = 100, y = 0,
                    // channel 2 it is 300, stored as 44.
                    case Kind::Gradient:
                        v = static_cast<std::uint8_t>(x * (c + 1) + y * 3);
                        break;
                    // The shape is tested first and so covers the lines where they meet: pixel (0,
                    // 0) takes glyph bytes, not 20. Its index peaks at 7 * 3 + 2 = 23, the last
                    // glyph byte, and the three rows of a shape are alike.
                    case Kind::Drawing:
                        // White paper with the same small shape every 37 pixels and lines.
                        v = x % 37 < 8 && y % 29 < 3      ? glyph[std::size_t((x % 37) * 3 + c)]
                            : x % 101 == 0 || y % 53 == 0 ? std::uint8_t{20}
                                                          : std::uint8_t{255};
                        break;
                    // Stretches are counted in pixels across row ends. In a 33 x 200 picture the
                    // value steps once, at pixel 4099, which is row 124, column 7; a picture of
                    // 4099 pixels or fewer stays flat.
                    case Kind::Bands:
                        // Long flat stretches whose edges fall anywhere, also across bands.
                        v = static_cast<std::uint8_t>(((std::size_t(y) * width + x) / 4099) * 37 +
                                                      c);
                        break;
                }
                px[c] = v;
            }
        }
    }
    return picture;
}

// The zlib stream of the IDAT chunks, inflated with its checksum checked.
std::vector<std::uint8_t> inflate_idat(const std::vector<std::uint8_t>& png, std::size_t expected) {
    const auto chunks = read_png_chunks(png);
    std::vector<std::uint8_t> stream;
    if (!chunks) return {};
    for (const PngChunk& chunk : *chunks)
        if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    // The spare byte lets a stream that is one byte too long inflate and show its true size. A
    // longer one overruns the buffer, uncompress fails, and the empty result misses the caller's
    // size check just the same.
    std::vector<std::uint8_t> out(expected + 1);
    // Passed in as the room available and set by uncompress to the bytes written, which is why out
    // is cut to it afterwards.
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

TEST(PngRoundTrip, EveryShapeAndContentOnEveryThreadCount) {
    struct Size {
        int width, height;
    };
    // One pixel, one row, one column; widths off every vector width; many bands; rows so
    // wide that a band is one row cut into blocks.
    const Size sizes[] = {{1, 1},   {1, 300},  {5000, 1},  {2, 3},     {17, 33},
                          {31, 64}, {33, 200}, {1000, 70}, {11000, 9}, {45000, 3}};
    const Kind kinds[] = {Kind::Noise, Kind::OneColour, Kind::Gradient, Kind::Drawing, Kind::Bands};
    unsigned seed = 1;
    for (const Size size : sizes) {
        for (const Kind kind : kinds) {
            const Picture picture = make_picture(size.width, size.height, kind, seed++);
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                         name_of(kind));
            const std::vector<std::uint8_t> alone = encode_png(picture, 1);
            // Each row carries one filter byte before its pixels: 17 x 33 gives (17 * 3 + 1) * 33
            // = 1716 bytes. Dividing by the height below gives back the row's stride, 52, with no
            // remainder.
            const std::size_t filtered = (std::size_t(size.width) * 3 + 1) * size.height;
            const std::vector<std::uint8_t> rows = inflate_idat(alone, filtered);
            ASSERT_EQ(rows.size(), filtered) << "zlib did not read the image data back";
            for (int y = 0; y < size.height; ++y) {
                const std::uint8_t filter = rows[y * (filtered / size.height)];
                // In PNG's numbering 1 is Sub and 4 is Paeth, the two filters the encoder may
                // choose between.
                ASSERT_TRUE(filter == 1 || filter == 4) << "row " << y << " filter " << int(filter);
            }
            for (int threads = 1; threads <= 8; ++threads) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                // One thread reuses the reference, so that pass only tests the decoder. For the
                // other counts, equality with the reference carries zlib's verdict over without
                // inflating again.
                const std::vector<std::uint8_t> png =
                    threads == 1 ? alone : encode_png(picture, threads);
                EXPECT_TRUE(png == alone) << "the bytes depend on the thread count";
                const auto decoded = decode_png(png);
                ASSERT_TRUE(decoded.has_value());
                EXPECT_TRUE(decoded->pixels == picture.rgb);
            }
        }
    }
}

}  // namespace
}  // namespace orvex
