#include "orvex_render/picture/band_deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orvex::deflate {
namespace {

// zlib's inflate on a raw deflate stream; std::nullopt unless the stream ends exactly at
// the end of the bytes.
std::optional<std::vector<std::uint8_t>> inflate_raw(const std::vector<std::uint8_t>& stream) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> out(1 << 16);
    std::size_t produced = 0;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (produced == out.size()) out.resize(out.size() * 2);
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(out.size() - produced);
        status = inflate(&z, Z_NO_FLUSH);
        produced = out.size() - z.avail_out;
        if (status == Z_BUF_ERROR && z.avail_out != 0) break;
    }
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    out.resize(produced);
    return out;
}

// True when zlib, given only the bytes of a stream that does not end, reads them to the end
// of a block with no bit of the last byte left over: the next band's blocks may then follow.
bool ends_a_block_on_a_byte_boundary(std::span<const std::uint8_t> stream) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::vector<std::uint8_t> out(1 << 16);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    while (status == Z_OK && z.avail_in > 0) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_BLOCK);
    }
    const bool at_block_end = (z.data_type & 128) != 0, bits_left = (z.data_type & 7) != 0;
    inflateEnd(&z);
    return status == Z_OK && z.avail_in == 0 && at_block_end && !bits_left;
}

std::vector<std::uint8_t> deflated(BandDeflater& deflater,
                                   const std::vector<std::vector<std::uint8_t>>& pieces) {
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::vector<std::uint8_t> padded = pieces[i];
        padded.resize(padded.size() + BandDeflater::INPUT_PADDING, 0x5A);
        const std::size_t before = stream.size();
        const std::span<const std::uint8_t> piece =
            deflater.deflate(padded.data(), pieces[i].size(), i + 1 == pieces.size());
        stream.insert(stream.end(), piece.begin(), piece.end());
        if (i + 1 < pieces.size()) {
            EXPECT_TRUE(ends_a_block_on_a_byte_boundary({stream.data() + before, piece.size()}))
                << "piece " << i;
        }
    }
    return stream;
}

// Pieces deflated apart, one deflater reused for all, joined into one stream: zlib must
// read back their bytes end to end. The sizes reach past one block and one stored block,
// and the contents take every kind of block: dynamic codes, stored bytes, long matches.
TEST(BandDeflater, PiecesJoinIntoOneStreamThatInflatesToTheirBytes) {
    std::mt19937 random{8};
    const auto make = [&](std::size_t n, int kind) {
        std::vector<std::uint8_t> v(n);
        for (std::size_t i = 0; i < n; ++i) {
            switch (kind) {
                case 0:
                    v[i] = static_cast<std::uint8_t>(random());
                    break;  // noise
                case 1:
                    v[i] = 42;
                    break;  // one value
                case 2:
                    v[i] = random() % 31 == 0 ? static_cast<std::uint8_t>(random()) : 0;
                    break;
                case 3:
                    v[i] = static_cast<std::uint8_t>((i % 977) * (i % 977) >> 5);
                    break;  // repeats
                default:
                    v[i] = static_cast<std::uint8_t>(random() % 4);
                    break;  // few values
            }
        }
        return v;
    };
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"one byte", {1}},
        {"empty pieces", {0, 5, 0}},
        {"small pieces", {1, 2, 3, 4, 17}},
        // Their blocks end at every bit of a byte, some with spare code-length lengths.
        {"pieces of many sizes", {40, 41, 42, 43, 44, 45, 46, 47, 300, 301, 302, 303, 5000, 5001}},
        {"the usual band", {96 * 1024, 96 * 1024 + 7, 3}},
        {"pieces of several blocks", {300000, 131072, 131073}},
        {"a piece of stored blocks", {200000}},
    };
    BandDeflater deflater;
    for (const Case& c : cases) {
        for (int kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(kind));
            std::vector<std::vector<std::uint8_t>> pieces;
            std::vector<std::uint8_t> all;
            for (const std::size_t n : c.sizes) {
                pieces.push_back(make(n, kind));
                all.insert(all.end(), pieces.back().begin(), pieces.back().end());
            }
            const std::vector<std::uint8_t> stream = deflated(deflater, pieces);
            const auto back = inflate_raw(stream);
            ASSERT_TRUE(back.has_value()) << "zlib refused the stream";
            EXPECT_TRUE(*back == all);
            // Noise may grow only by the stored blocks' heads (no more than two per block of
            // at most 128 KiB, and one per 64 KiB) and the sync blocks; the rest must shrink.
            std::size_t bound = 0;
            for (const std::size_t n : c.sizes)
                bound += n + 5 * (n / 65535 + 2 * (n / 131072 + 1) + 1);
            if (kind == 0) {
                EXPECT_LE(stream.size(), bound);
            } else if (all.size() > 1000) {
                EXPECT_LT(stream.size(), all.size() / 2);
            }
        }
    }
}

// A deflater reused on a shorter input must not take what it remembers of the longer one
// for positions of the new: here the shapes of the first input land at positions of the
// second with the same bytes, which only a complete forgetting ignores.
TEST(BandDeflater, ForgetsALongerInputBeforeAShorterOne) {
    std::mt19937 random{12};
    std::vector<std::uint8_t> first(200000, 0);
    for (std::size_t at = 100; at + 128 < first.size(); at += 997) {
        // A pattern of its own, eight times: the copies are one long match, which keeps the
        // search going.
        for (std::size_t k = 0; k < 16; ++k) {
            const auto v = static_cast<std::uint8_t>(1 + random() % 255);
            for (std::size_t copy = 0; copy < 8; ++copy) first[at + 16 * copy + k] = v;
        }
    }
    const std::size_t shorter = 40000;
    for (const std::size_t shift : {shorter + 32769, shorter + 1, shorter + 32768 + 200}) {
        SCOPED_TRACE(shift);
        const std::vector<std::uint8_t> second(first.begin() + std::ptrdiff_t(shift),
                                               first.begin() + std::ptrdiff_t(shift + shorter));
        BandDeflater deflater;
        deflated(deflater, {first});
        const auto back = inflate_raw(deflated(deflater, {second}));
        ASSERT_TRUE(back.has_value()) << "zlib refused the stream";
        EXPECT_TRUE(*back == second);
    }
}

}  // namespace
}  // namespace orvex::deflate
