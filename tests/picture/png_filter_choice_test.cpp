#include "orvex_render/picture/png_filter_choice.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "orvex_render/picture/band_deflater.h"
#include "orvex_render/picture/png_filter.h"
#include "orvex_render/picture/png_sub_filter.h"
#include "tests/support/smooth_shaded_view.h"

namespace orvex {
namespace {

// What the band really costs under a filter: its rows filtered so and deflated.
std::size_t deflated_size(const Picture& picture, RowFilter filter) {
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    std::vector<std::uint8_t> lines((row_bytes + 1) * picture.height +
                                    deflate::BandDeflater::INPUT_PADDING);
    std::uint8_t* line = lines.data();
    for (int y = 0; y < picture.height; ++y, line += row_bytes + 1) {
        line[0] = static_cast<std::uint8_t>(filter);
        if (filter == RowFilter::Sub)
            sub_filter_rgb_row(picture.row(y), row_bytes, line + 1);
        else
            paeth_filter_rgb_row(picture.row(y), y > 0 ? picture.row(y - 1) : nullptr, row_bytes,
                                 line + 1);
    }
    deflate::BandDeflater deflater;
    return deflater.deflate(lines.data(), (row_bytes + 1) * picture.height, true).size();
}

Picture band_of(int width, int height, unsigned (*value)(int x, int y, int channel)) {
    Picture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                picture.row(y)[3 * x + c] = static_cast<std::uint8_t>(value(x, y, c));
    return picture;
}

// Bands where one filter codes clearly smaller: the estimate picks that one.
TEST(FilterChoice, PicksTheFilterThatDeflatesClearlySmaller) {
    struct Case {
        const char* name;
        Picture band;
    };
    const Picture view = testing::smooth_shaded_view(1920, 1080);
    const auto rows_of = [&view](int first, int count) {
        const std::size_t row_bytes = std::size_t(view.width) * 3;
        return Picture{
            view.width, count, {view.row(first), view.row(first) + row_bytes * std::size_t(count)}};
    };
    const Case cases[] = {
        // Paper with thin vertical lines and text-like marks: flat along each row.
        {"paper with lines", band_of(1500, 16,
                                     [](int x, int y, int) -> unsigned {
                                         return x % 61 == 0 || (x % 37 < 5 && y % 7 < 2) ? 30 : 250;
                                     })},
        // Light that changes along both axes: each row is the one above, shifted in value.
        {"two-way gradient", band_of(1500, 16,
                                     [](int x, int y, int c) -> unsigned {
                                         return (x * (c + 2) / 7 + y * 3 + x * y / 300) % 256;
                                     })},
        {"sky of the shaded view", rows_of(100, 17)},
        {"floor of the shaded view", rows_of(620, 17)},
    };
    int decided = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t sub = deflated_size(c.band, RowFilter::Sub);
        const std::size_t paeth = deflated_size(c.band, RowFilter::Paeth);
        SCOPED_TRACE("Sub " + std::to_string(sub) + " B, Paeth " + std::to_string(paeth) + " B");
        if (sub * 10 < paeth * 9 || paeth * 10 < sub * 9) {
            const std::size_t row_bytes = std::size_t(c.band.width) * 3;
            EXPECT_EQ(cheaper_filter(c.band.rgb.data(), nullptr, row_bytes, c.band.height),
                      sub < paeth ? RowFilter::Sub : RowFilter::Paeth);
            ++decided;
        }
    }
    EXPECT_GE(decided, 3) << "the cases no longer tell the filters apart";
}

// Bands too small for the stretches it samples, down to nothing at all, are read only
// within their bytes (the sanitizers see to that); with nothing to sample, Paeth.
TEST(FilterChoice, HandlesBandsSmallerThanItsSamples) {
    std::mt19937 random{4};
    for (const std::size_t pixels : {0u, 1u, 2u, 5u, 21u, 22u, 23u, 200u}) {
        for (const std::size_t rows : {0u, 1u, 2u, 5u}) {
            SCOPED_TRACE(std::to_string(pixels) + " pixels, " + std::to_string(rows) + " rows");
            const std::size_t row_bytes = pixels * 3;
            std::vector<std::uint8_t> bytes(row_bytes * (rows + 1));
            for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
            const RowFilter chosen =
                cheaper_filter(bytes.data() + row_bytes, bytes.data(), row_bytes, rows);
            if (rows == 0 || pixels <= 1) {
                EXPECT_EQ(chosen, RowFilter::Paeth) << "nothing to sample";
            }
        }
    }
}

}  // namespace
}  // namespace orvex
