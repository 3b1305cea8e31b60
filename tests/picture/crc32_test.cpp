/*
 * Compares crc32_update, and each CRC form that can run on this machine, with zlib's crc32_z as
 * the reference. The input comes from fixed seeds, so a failure repeats. A checksum goes in as the
 * start value and comes out as the result, which lets it run on from one piece of data to the
 * next. One test varies the length and the start value, the other the alignment and the place of a
 * split.
 */
#include "orvex_render/picture/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace orvex {
namespace {

// zlib returns 0 for a null pointer whatever the start, so even an empty span must point at a real
// buffer for the start value to come back.
std::uint32_t zlib_crc(std::uint32_t start, std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(crc32_z(start, data.data(), data.size()));
}

std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random{seed};
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Every length through the table's 16-byte steps and the folding's 64-byte start and
// 16-byte blocks, from a fresh and from running values.
TEST(Crc32, AgreesWithZlibOnEveryShortLength) {
    const std::vector<std::uint8_t> data = random_bytes(300, 5);
    for (std::size_t length = 0; length <= data.size(); ++length) {
        for (const std::uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
            SCOPED_TRACE(std::to_string(length) + " bytes from " + std::to_string(start));
            const std::span<const std::uint8_t> part{data.data(), length};
            const std::uint32_t expected = zlib_crc(start, part);
            ASSERT_EQ(crc32_update(start, part), expected);
            for (const auto& [name, runs_here, crc] : forms_running_here(detail::crc32_forms()))
                ASSERT_EQ(crc(start, part), expected) << name;
        }
    }
}

// Chunk-sized and larger buffers at every offset from a cache line, in one call and split
// at odd places as a chunk's type and data are.
TEST(Crc32, AgreesWithZlibOnLongBuffersAtEveryMisalignment) {
    const std::vector<std::uint8_t> random = random_bytes(140'000, 9);
    const std::vector<std::uint8_t> ones(70'000, 0xFF);
    for (const std::vector<std::uint8_t>* bytes : {&random, &ones}) {
        for (const std::size_t length :
             {std::size_t{65'540}, std::size_t{65'536 + 63}, bytes->size() - 64}) {
            // The vector's own start need not lie on a cache line: 64 offsets in a row meet every
            // remainder modulo 64 all the same.
            for (std::size_t offset = 0; offset < 64; ++offset) {
                if (offset + length > bytes->size()) continue;
                SCOPED_TRACE(std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                             (bytes == &ones ? ", all 255" : ", random"));
                const std::span<const std::uint8_t> data{bytes->data() + offset, length};
                const std::uint32_t expected = zlib_crc(0, data);
                for (const auto& [name, runs_here, crc] :
                     forms_running_here(detail::crc32_forms())) {
                    SCOPED_TRACE(name);
                    ASSERT_EQ(crc(0, data), expected);
                    for (const std::size_t split : {std::size_t{4}, std::size_t{77}, length / 2}) {
                        // The head's checksum is the start value for the rest, so both calls
                        // together must end where the single call did.
                        const std::uint32_t head = crc(0, data.first(split));
                        ASSERT_EQ(crc(head, data.subspan(split)), expected) << "split at " << split;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvex
