#include "orvex_render/picture/png_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    std::vector<Form<detail::PaethRow>> forms = forms_running_here(detail::paeth_forms());
    forms.push_back({"chosen", runs_anywhere, paeth_filter_rgb_row});
    for (std::size_t pixels = 1; pixels <= 40; ++pixels) {
        const std::size_t bytes = pixels * 3;
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<std::uint8_t> above(bytes), row(bytes), out(bytes);
            for (std::size_t i = 0; i < bytes; ++i) {
                above[i] = trial % 2 ? extremes[random() % 6] : static_cast<std::uint8_t>(random());
                row[i] = trial % 3 ? extremes[random() % 6] : static_cast<std::uint8_t>(random());
            }
            for (const auto& [form, runs_here, filter] : forms) {
                for (const bool top : {false, true}) {
                    SCOPED_TRACE(std::string{form} + ", " + std::to_string(pixels) + " pixels" +
                                 (top ? ", top row" : ""));
                    filter(row.data(), top ? nullptr : above.data(), bytes, out.data());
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
}

// Rows as wide as captures, starting anywhere within a vector, give the portable form's
// bytes byte for byte; the bytes past the row stay as they were.
TEST(PaethFilter, EveryFormGivesThePortableBytesOnWideRowsAtAnyOffset) {
    std::mt19937 random{13};
    const std::size_t bytes = 1921 * 3;
    std::vector<std::uint8_t> pixels(2 * bytes + 64);
    for (std::uint8_t& byte : pixels) byte = static_cast<std::uint8_t>(random() % 7 * 42);
    std::vector<std::uint8_t> expected(bytes + 64, 0xA5);
    for (std::size_t offset = 0; offset < 32; ++offset) {
        const std::uint8_t* above = pixels.data() + offset;
        const std::uint8_t* row = above + bytes;
        detail::paeth_filter_rgb_row_portable(row, above, bytes, expected.data() + offset);
        for (const auto& [form, runs_here, filter] : forms_running_here(detail::paeth_forms())) {
            SCOPED_TRACE(std::string{form} + " at offset " + std::to_string(offset));
            std::vector<std::uint8_t> out(expected.size(), 0xA5);
            filter(row, above, bytes, out.data() + offset);
            ASSERT_EQ(out, expected);
        }
        std::fill(expected.begin(), expected.end(), 0xA5);
    }
}

}  // namespace
}  // namespace orvex
