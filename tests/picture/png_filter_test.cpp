#include "orvex_render/picture/png_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace orvex {
namespace {

// The predictor exactly as the PNG format defines it, a + b - c against each neighbour.
int paeth_reference(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Rows of every width up to past two vector steps, with values pushed to 0 and 255 where
// the vector form's saturating distances and its ties are decided.
TEST(PaethFilter, MatchesTheDefinitionOnEveryWidthAndExtreme) {
    std::mt19937 random{11};
    const std::uint8_t extremes[] = {0, 1, 127, 128, 254, 255};
    for (std::size_t pixels = 1; pixels <= 40; ++pixels) {
        const std::size_t bytes = pixels * 3;
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<std::uint8_t> above(bytes), row(bytes), out(bytes);
            for (std::size_t i = 0; i < bytes; ++i) {
                above[i] = trial % 2 ? extremes[random() % 6] : static_cast<std::uint8_t>(random());
                row[i] = trial % 3 ? extremes[random() % 6] : static_cast<std::uint8_t>(random());
            }
            for (const bool top : {false, true}) {
                SCOPED_TRACE(std::to_string(pixels) + " pixels" + (top ? ", top row" : ""));
                paeth_filter_rgb_row(row.data(), top ? nullptr : above.data(), bytes, out.data());
                for (std::size_t i = 0; i < bytes; ++i) {
                    const int a = i >= 3 ? row[i - 3] : 0;
                    const int b = top ? 0 : above[i];
                    const int c = top || i < 3 ? 0 : above[i - 3];
                    const auto expected =
                        static_cast<std::uint8_t>(row[i] - paeth_reference(a, b, c));
                    ASSERT_EQ(out[i], expected) << "byte " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvex
