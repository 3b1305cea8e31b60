#include "orvex_render/picture/crc32.h"

#include <array>
#include <cstddef>

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex {
namespace {

// The polynomial with its bits in the order in which PNG reads them: lowest bit first.
constexpr std::uint32_t REFLECTED_POLY = 0xEDB88320;
constexpr std::size_t SLICES = 16;

using Tables = std::array<std::array<std::uint32_t, 256>, SLICES>;

// tables[k][b]: the CRC of byte b followed by k zero bytes, so that sixteen bytes are
// taken in one step of independent look-ups.
constexpr Tables make_tables() {
    Tables tables{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? REFLECTED_POLY : 0);
        tables[0][b] = crc;
    }
    for (std::size_t k = 1; k < SLICES; ++k)
        for (std::size_t b = 0; b < 256; ++b)
            tables[k][b] = tables[k - 1][b] >> 8 ^ tables[0][tables[k - 1][b] & 0xFF];
    return tables;
}

constexpr Tables TABLES = make_tables();

std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// The four look-ups of one word, for the bytes at positions [first, first + 4) of the
// sixteen, paired so that the additions do not wait on each other.
std::uint32_t look_up_word(std::uint32_t w, std::size_t first) {
    const std::size_t k = SLICES - 1 - first;
    return (TABLES[k][w & 0xFF] ^ TABLES[k - 1][w >> 8 & 0xFF]) ^
           (TABLES[k - 2][w >> 16 & 0xFF] ^ TABLES[k - 3][w >> 24]);
}

// The register without the inversions at either end. Only the first word waits on the
// register; the other three are looked up ahead of it.
std::uint32_t crc_tables(std::uint32_t state, const std::uint8_t* p, std::size_t size) {
    for (; size >= SLICES; size -= SLICES, p += SLICES)
        state = (look_up_word(load_le32(p) ^ state, 0) ^ look_up_word(load_le32(p + 4), 4)) ^
                (look_up_word(load_le32(p + 8), 8) ^ look_up_word(load_le32(p + 12), 12));
    for (; size > 0; --size) state = state >> 8 ^ TABLES[0][(state ^ *p++) & 0xFF];
    return state;
}

}  // namespace

namespace detail {

std::uint32_t crc32_portable(std::uint32_t crc, std::span<const std::uint8_t> data) {
    return ~crc_tables(~crc, data.data(), data.size());
}

#ifdef ORVEX_X64
namespace {

// x^n modulo the polynomial, in its usual bit order (bit d for x^d).
constexpr std::uint64_t x_power_mod(int n) {
    std::uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r >> 32) r ^= 0x104C11DB7;
    }
    return r;
}

// The 64-bit operand for a residue: with the bits in reading order, x^d sits at bit 63 - d.
constexpr std::uint64_t operand(std::uint64_t residue) {
    std::uint64_t out = 0;
    for (int d = 0; d < 32; ++d)
        if (residue >> d & 1) out |= std::uint64_t{1} << (63 - d);
    return out;
}

// A 128-bit block, read as a polynomial with its first bit highest, is H x^64 + L with H
// in the low half. Moving it `bits` further down the message multiplies it by x^bits, which
// modulo the polynomial is H times (x^(bits + 64) mod P) plus L times (x^bits mod P): two
// carry-less products of at most 96 bits, which fit the block they are added to. The
// product of two 64-bit operands in reading order comes out one place too high, hence
// one power of x less in each constant.
struct FoldConstants {
    std::int64_t first_half, second_half;  // for H and for L
};

constexpr FoldConstants fold_by(int bits) {
    return {static_cast<std::int64_t>(operand(x_power_mod(bits + 63))),
            static_cast<std::int64_t>(operand(x_power_mod(bits - 1)))};
}

constexpr FoldConstants FOLD_512 = fold_by(512);
constexpr FoldConstants FOLD_128 = fold_by(128);
constexpr std::size_t LANES = 4;
constexpr std::size_t BLOCK = 16;

ORVEX_TARGET("pclmul,sse4.1")
__m128i fold(__m128i block, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                         _mm_clmulepi64_si128(block, constants, 0x11));
}

__m128i constants_of(FoldConstants k) {
    return _mm_set_epi64x(k.second_half, k.first_half);
}

__m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four blocks in flight hide the latency of the multiplications; what is left of the
// folded block and the last few bytes go through the tables, which finish the division.
ORVEX_TARGET("pclmul,sse4.1")
std::uint32_t crc32_pclmul(std::uint32_t crc, std::span<const std::uint8_t> data) {
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    if (left < LANES * BLOCK) return crc32_portable(crc, data);

    __m128i lanes[LANES];
    for (std::size_t i = 0; i < LANES; ++i) lanes[i] = load(p + i * BLOCK);
    // The register starts in the first bytes of the message.
    lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(~crc)));
    p += LANES * BLOCK;
    left -= LANES * BLOCK;

    const __m128i by_512 = constants_of(FOLD_512);
    for (; left >= LANES * BLOCK; left -= LANES * BLOCK, p += LANES * BLOCK)
        for (std::size_t i = 0; i < LANES; ++i)
            lanes[i] = _mm_xor_si128(fold(lanes[i], by_512), load(p + i * BLOCK));

    const __m128i by_128 = constants_of(FOLD_128);
    __m128i folded = lanes[0];
    for (std::size_t i = 1; i < LANES; ++i) folded = _mm_xor_si128(fold(folded, by_128), lanes[i]);
    for (; left >= BLOCK; left -= BLOCK, p += BLOCK)
        folded = _mm_xor_si128(fold(folded, by_128), load(p));

    alignas(16) std::uint8_t rest[BLOCK];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), folded);
    return ~crc_tables(crc_tables(0, rest, BLOCK), p, left);
}

}  // namespace
#endif

Forms<Crc32> crc32_forms() {
    static constexpr Form<Crc32> FORMS[] = {
        {"portable", runs_anywhere, crc32_portable},
#ifdef ORVEX_X64
        {"pclmul", cpu_has_pclmul, crc32_pclmul},
#endif
    };
    return FORMS;
}

}  // namespace detail

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data) {
    static const detail::Crc32 chosen = fastest(detail::crc32_forms());
    return chosen(crc, data);
}

}  // namespace orvex
