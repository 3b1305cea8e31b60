#include "orvex_render/picture/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace orvex {
namespace {

// zlib's own checksum is the reference; ours must agree on every length around the block
// and vector sizes, from any running value, with bytes at 255 where the sums grow fastest.
TEST(Adler32, AgreesWithZlibOnEveryEdgeOfItsBlocks) {
    std::mt19937 random{3};
    for (const std::size_t length :
         {0u, 1u, 15u, 16u, 17u, 31u, 5551u, 5552u, 5553u, 5552u * 2 + 16u, 100003u}) {
        for (const bool saturated : {false, true}) {
            std::vector<std::uint8_t> data(length);
            for (std::uint8_t& byte : data)
                byte = saturated ? 255 : static_cast<std::uint8_t>(random());
            for (const std::uint32_t start : {1u, 65520u << 16 | 65520u, 0x1234u << 16 | 0x5678u}) {
                SCOPED_TRACE(std::to_string(length) + " bytes, from " + std::to_string(start) +
                             (saturated ? ", all 255" : ", random"));
                // zlib answers a null buffer with the initial value, not the running one.
                const auto expected =
                    length == 0 ? start
                                : static_cast<std::uint32_t>(adler32_z(start, data.data(), length));
                EXPECT_EQ(adler32_update(start, data), expected);
            }
        }
    }
}

}  // namespace
}  // namespace orvex
