#include "orvex_render/picture/png_filter_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Stretches spelled as bytes: a run is a byte and three or more repeats of it, and a
// stretch starts a run afresh whatever the byte before it.
TEST(FilterChoice, TallyCountsRunsFromFourEqualBytes) {
    struct Case {
        const char* bytes;  // the byte before, then the stretch
        std::uint32_t runs;
        std::uint32_t a_literals, b_literals;
    };
    const Case cases[] = {
        {"-", 0, 0, 0},         {"-aaa", 0, 3, 0},           {"-aaaa", 1, 1, 0},
        {"aaaa", 0, 3, 0},      {"aaaaa", 1, 1, 0},          {"-abbbba", 1, 2, 1},
        {"-aaaabbbb", 2, 1, 1}, {"-aaabbbbbbbbbb", 1, 3, 1}, {"-abababab", 0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string text = c.bytes;
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.resize(detail::MOST_TALLIED + 16, '-');
        for (const auto& [name, runs_here, tally] : forms_running_here(detail::tally_forms())) {
            SCOPED_TRACE(name);
            detail::StretchTally counted;
            tally(bytes.data() + 1, text.size() - 1, counted);
            EXPECT_EQ(counted.runs, c.runs);
            EXPECT_EQ(counted.literals['a'], c.a_literals);
            EXPECT_EQ(counted.literals['b'], c.b_literals);
            EXPECT_EQ(counted.literals['-'], 0u) << "counted a byte outside the stretch";
        }
    }
}

// Runs of every length at every place, and the bytes just outside a stretch equal to its
// ends: each form tallies as the portable one, over stretches added one after another.
TEST(FilterChoice, EveryTallyFormAgreesWithThePortableOne) {
    std::mt19937 random{18};
    const auto forms = forms_running_here(detail::tally_forms());
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::uint8_t> bytes(1 + detail::MOST_TALLIED + 8);
        const unsigned values = 1 + random() % 4;
        for (std::size_t i = 0; i < bytes.size();) {
            const std::size_t run = std::min<std::size_t>(1 + random() % 12, bytes.size() - i);
            std::fill_n(bytes.begin() + i, run, static_cast<std::uint8_t>(random() % values));
            i += run;
        }
        const std::size_t size = random() % (detail::MOST_TALLIED + 1);
        detail::StretchTally expected;
        detail::tally_stretch_portable(bytes.data() + 1, size, expected);
        detail::tally_stretch_portable(bytes.data() + 1, size / 2, expected);
        for (const auto& [name, runs_here, tally] : std::span{forms}.subspan(1)) {
            SCOPED_TRACE(std::string(name) + ", trial " + std::to_string(trial));
            detail::StretchTally counted;
            tally(bytes.data() + 1, size, counted);
            tally(bytes.data() + 1, size / 2, counted);
            ASSERT_EQ(counted, expected);
        }
    }
}

}  // namespace
}  // namespace orvex
