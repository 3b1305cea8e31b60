#include "orvex_render/picture/pixel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace orvex {
namespace {

// Into a buffer of its own, the conversion writes exactly its pixels: bytes placed just
// past their end stay as they were, whatever the count's place in the vector steps.
TEST(PixelKernels, ConvertsIntoASeparateBufferWithoutWritingPastIt) {
    std::mt19937 random{5};
    constexpr std::uint8_t SENTINEL = 0xA5;
    for (std::size_t pixels = 0; pixels <= 80; ++pixels) {
        SCOPED_TRACE(std::to_string(pixels) + " pixels");
        std::vector<std::uint8_t> bgra(pixels * 4);
        for (std::uint8_t& byte : bgra) byte = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> rgb(pixels * 3 + 64, SENTINEL);
        ChannelExtremes extremes;
        bgra_to_rgb_measured(bgra.data(), pixels, rgb.data(), extremes);
        for (std::size_t i = 0; i < pixels; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(rgb[3 * i + k], bgra[4 * i + 2 - k]) << "pixel " << i;
        for (std::size_t i = pixels * 3; i < rgb.size(); ++i)
            ASSERT_EQ(rgb[i], SENTINEL) << "written past the end at " << i;
        EXPECT_EQ(extremes.ranges().has_value(), pixels > 0);
    }
}

// Each form against the portable one, into a buffer of its own and in place, on counts
// around every vector step: the same bytes and the same extremes, which land on the
// channels they belong to even when one channel alone reaches 0 or 255.
TEST(PixelKernels, EveryFormGivesThePortableBytesAndExtremes) {
    std::mt19937 random{9};
    const auto extremes_of = [](const ChannelExtremes& e) {
        return e.ranges().value_or(ChannelRanges{-1, -1, -1});
    };
    for (std::size_t pixels = 0; pixels <= 100; ++pixels) {
        std::vector<std::uint8_t> bgra(pixels * 4);
        for (std::size_t i = 0; i < bgra.size(); ++i)
            bgra[i] = static_cast<std::uint8_t>(i % 4 == 1 ? 100 + random() % 20 : random());
        if (pixels > 0) bgra[4 * (pixels - 1) + 2] = 255, bgra[4 * (pixels / 2)] = 0;
        std::vector<std::uint8_t> expected(pixels * 3);
        ChannelExtremes expected_extremes;
        detail::bgra_to_rgb_forms()[0].fn(bgra.data(), pixels, expected.data(), expected_extremes);
        for (const auto& [name, runs_here, convert] :
             forms_running_here(detail::bgra_to_rgb_forms())) {
            SCOPED_TRACE(std::string{name} + ", " + std::to_string(pixels) + " pixels");
            std::vector<std::uint8_t> rgb(pixels * 3);
            ChannelExtremes extremes;
            convert(bgra.data(), pixels, rgb.data(), extremes);
            ASSERT_EQ(rgb, expected);
            EXPECT_EQ(extremes_of(extremes), extremes_of(expected_extremes));
            std::vector<std::uint8_t> in_place = bgra;
            ChannelExtremes in_place_extremes;
            convert(in_place.data(), pixels, in_place.data(), in_place_extremes);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), in_place.begin()));
            EXPECT_EQ(extremes_of(in_place_extremes), extremes_of(expected_extremes));
        }
        for (const auto& [name, runs_here, add_rgb] : forms_running_here(detail::add_rgb_forms())) {
            SCOPED_TRACE(std::string{name} + ", " + std::to_string(pixels) + " packed pixels");
            ChannelExtremes extremes;
            add_rgb(expected.data(), pixels, extremes);
            EXPECT_EQ(extremes_of(extremes), extremes_of(expected_extremes));
        }
    }
}

}  // namespace
}  // namespace orvex
