/*
 * Runs the forms of the RGB row filter that this machine supports, and the chosen entry point,
 * over random rows, and expects each output byte to be the input byte minus the one three places
 * back, modulo 256.
 */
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
            // The extra byte after the output holds 0xEE, so a form that stores a whole vector at
            // the row's end changes it.
            std::vector<std::uint8_t> out(bytes + 1, 0xEE);
            filter(row.data(), bytes, out.data());
            for (std::size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(out[i], static_cast<std::uint8_t>(row[i] - (i >= 3 ? row[i - 3] : 0)))
                    << i;
            EXPECT_EQ(out[bytes], 0xEE) << "wrote past the row";
        }
    }
}

}  // namespace
}  // namespace orvex
