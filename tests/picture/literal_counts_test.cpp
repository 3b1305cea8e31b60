#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orvex_render/picture/literal_counts.h"

namespace orvex::deflate {
namespace {

std::array<std::uint32_t, 256> sums(const LiteralTables& tables) {
    std::array<std::uint32_t, 256> sum{};
    for (const auto& table : tables)
        for (std::size_t b = 0; b < 256; ++b) sum[b] += table[b];
    return sum;
}

// Lengths around the wide steps, values that the wide form counts by compares and values it
// counts in its tables, mixed and alone: each form must give the bytes' own counts, whatever
// the tables held before.
TEST(LiteralCounts, EveryFormCountsEveryByte) {
    std::mt19937 random{5};
    const std::vector<std::uint8_t> common{0, 1, 2, 254, 255};
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (const std::size_t n : {0, 1, 7, 8, 63, 64, 65, 127, 128, 129, 1000, 98304}) {
        std::vector<std::uint8_t> any(n), filtered(n);
        for (std::uint8_t& b : any) b = static_cast<std::uint8_t>(random());
        for (std::uint8_t& b : filtered)
            b = random() % 5 != 0 ? common[random() % common.size()]
                                  : static_cast<std::uint8_t>(random());
        cases.push_back({"any, " + std::to_string(n), any});
        cases.push_back({"mostly small differences, " + std::to_string(n), filtered});
    }
    cases.push_back({"all zero", std::vector<std::uint8_t>(70000, 0)});
    cases.push_back({"all 3", std::vector<std::uint8_t>(70000, 3)});
    for (const Case& c : cases) {
        std::array<std::uint32_t, 256> expected{};
        for (const std::uint8_t b : c.bytes) ++expected[b];
        for (const auto& form : forms_running_here(detail::literal_counter_forms())) {
            SCOPED_TRACE(c.name + ", " + form.name);
            std::vector<std::uint8_t> bytes = c.bytes;
            LiteralTables tables;
            for (auto& table : tables) table.fill(12345);
            form.fn(bytes.data(), bytes.size(), tables);
            EXPECT_EQ(sums(tables), expected);
        }
    }
}

}  // namespace
}  // namespace orvex::deflate
