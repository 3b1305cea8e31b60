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
                EXPECT_EQ(detail::adler32_portable(start, data), expected);
            }
        }
    }
}

// Each vector form against the portable one: every short length at every offset from a
// 32-byte boundary, and long runs across the block ends of every step width, where the
// largest running values meet bytes of 255.
TEST(Adler32, EveryFormAgreesWithThePortableOne) {
    std::mt19937 random{7};
    std::vector<std::uint8_t> noise(3 * 5552 + 200), ones(noise.size(), 255);
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 130; ++length) lengths.push_back(length);
    for (const std::size_t block_end :
         {5552u / 64u * 64u, 5552u - 32u, 5552u, 2u * 5552u, 3u * 5552u})
        for (std::size_t length = block_end - 33; length <= block_end + 33; length += 3)
            lengths.push_back(length);
    const auto forms = forms_running_here(detail::adler32_forms());
    for (const auto& [name, runs_here, adler] : std::span{forms}.subspan(1)) {
        for (const std::vector<std::uint8_t>* bytes : {&noise, &ones}) {
            for (const std::size_t length : lengths) {
                for (std::size_t offset = 0; offset < 32; ++offset) {
                    for (const std::uint32_t start : {1u, 65520u << 16 | 65520u}) {
                        SCOPED_TRACE(std::string{name} + ", " + std::to_string(length) +
                                     " bytes at offset " + std::to_string(offset) + " from " +
                                     std::to_string(start) +
                                     (bytes == &ones ? ", all 255" : ", random"));
                        const std::span<const std::uint8_t> data{bytes->data() + offset, length};
                        ASSERT_EQ(adler(start, data), detail::adler32_portable(start, data));
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvex
