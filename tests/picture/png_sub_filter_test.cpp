#include "orvex_render/picture/png_sub_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orvex {
namespace {

// Every width up to past two vector steps; each form against the definition.
TEST(SubFilter, EveryFormMatchesTheDefinitionOnEveryWidth) {
    std::mt19937 random{21};
    std::vector<Form<detail::SubRow>> forms = forms_running_here(detail::sub_filter_forms());
    forms.push_back({"chosen", runs_anywhere, sub_filter_rgb_row});
    for (std::size_t bytes = 0; bytes <= 120; ++bytes) {
        std::vector<std::uint8_t> row(bytes);
        for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(random());
        for (const auto& [name, runs_here, filter] : forms) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(bytes) + " bytes");
            std::vector<std::uint8_t> out(bytes + 1, 0xEE);
            filter(row.data(), bytes, out.data());
            for (std::size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(out[i], static_cast<std::uint8_t>(row[i] - (i >= 3 ? row[i - 3] : 0)))
                    << i;
            EXPECT_EQ(out[bytes], 0xEE) << "wrote past the row";
        }
    }
}

TEST(SubFilter, PaysOnFlatBandsOnly) {
    std::mt19937 random{2};
    const std::size_t row_bytes = 3 * 500, rows = 20;
    std::vector<std::uint8_t> paper(row_bytes * rows, 255);
    for (std::size_t i = 0; i < paper.size(); i += 97) paper[i] = 0;  // thin lines
    EXPECT_TRUE(sub_filter_pays(paper.data(), row_bytes, rows));
    std::vector<std::uint8_t> shaded(row_bytes * rows);
    for (std::size_t i = 0; i < shaded.size(); ++i)
        shaded[i] = static_cast<std::uint8_t>(i / 3 % 256 + random() % 3);
    EXPECT_FALSE(sub_filter_pays(shaded.data(), row_bytes, rows));
    const std::uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(sub_filter_pays(pixel, 3, 1)) << "nothing to sample";
}

}  // namespace
}  // namespace orvex
