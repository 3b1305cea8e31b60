#include "orvex_render/picture/pixel_kernels.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvex
