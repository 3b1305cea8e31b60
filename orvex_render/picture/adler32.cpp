#include "orvex_render/picture/adler32.h"

#include <algorithm>
#include <cstddef>

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex {
namespace {

constexpr std::uint32_t MOD = 65521;
// The longest run after which the scalar sums of zlib's definition still fit 32 bits; the
// vector sums below stay in range over it too.
constexpr std::size_t BLOCK = 5552;

}  // namespace

namespace detail {

std::uint32_t adler32_portable(std::uint32_t adler, std::span<const std::uint8_t> data) {
    std::uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const std::uint8_t* p = data.data();
    for (std::size_t left = data.size(); left > 0;) {
        const std::size_t block = std::min(left, BLOCK);
        for (const std::uint8_t* end = p + block; p < end; ++p) {
            s1 += *p;
            s2 += s1;
        }
        s1 %= MOD;
        s2 %= MOD;
        left -= block;
    }
    return s2 << 16 | s1;
}

#ifdef ORVEX_X64
namespace {

std::uint32_t lane_sum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

ORVEX_TARGET("avx2")
std::uint32_t lane_sum(__m256i v) {
    return lane_sum(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// What one vector pass over a block adds to the two sums: over n = wk bytes d[i] taken w
// at a time, s1 grows by the sum of the bytes and s2 by n * s1 + sum((n - i) * d[i]).
// Writing i = wj + t, the weight n - i is w * (k - 1 - j) + (w - t): the first part is w
// times the sum, over the vectors, of the bytes before each one (`before`); the second a
// fixed weight per lane (`weighted`).
struct Sums {
    std::uint64_t s1, s2;

    void add_block(std::size_t block, std::size_t width, std::uint32_t bytes, std::uint32_t before,
                   std::uint32_t weighted) {
        s2 = (s2 + block * s1 + width * std::uint64_t{before} + weighted) % MOD;
        s1 = (s1 + bytes) % MOD;
    }
    std::uint32_t adler() const { return static_cast<std::uint32_t>(s2 << 16 | s1); }
};

}  // namespace

std::uint32_t adler32_sse2(std::uint32_t adler, std::span<const std::uint8_t> data) {
    constexpr std::size_t WIDTH = 16;
    Sums sums{adler & 0xFFFF, adler >> 16};
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights_low = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weights_high = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (left >= WIDTH) {
        const std::size_t block = std::min(left, BLOCK) / WIDTH * WIDTH;
        __m128i sum = zero, before = zero, weighted = zero;
        for (const std::uint8_t* end = p + block; p < end; p += WIDTH) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            before = _mm_add_epi32(before, sum);
            sum = _mm_add_epi32(sum, _mm_sad_epu8(d, zero));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(d, zero), weights_low));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), weights_high));
        }
        sums.add_block(block, WIDTH, lane_sum(sum), lane_sum(before), lane_sum(weighted));
        left -= block;
    }
    return adler32_portable(sums.adler(), {p, left});
}

// As the SSE2 form, 32 bytes a step; the byte-times-weight products (at most 255 * 63 a
// pair) fit the signed 16 bits of the multiply-add.
ORVEX_TARGET("avx2")
std::uint32_t adler32_avx2(std::uint32_t adler, std::span<const std::uint8_t> data) {
    constexpr std::size_t WIDTH = 32;
    Sums sums{adler & 0xFFFF, adler >> 16};
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    while (left >= WIDTH) {
        const std::size_t block = std::min(left, BLOCK) / WIDTH * WIDTH;
        __m256i sum = zero, before = zero, weighted = zero;
        for (const std::uint8_t* end = p + block; p < end; p += WIDTH) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            before = _mm256_add_epi32(before, sum);
            sum = _mm256_add_epi32(sum, _mm256_sad_epu8(d, zero));
            weighted = _mm256_add_epi32(weighted,
                                        _mm256_madd_epi16(_mm256_maddubs_epi16(d, weights), ones));
        }
        sums.add_block(block, WIDTH, lane_sum(sum), lane_sum(before), lane_sum(weighted));
        left -= block;
    }
    return adler32_portable(sums.adler(), {p, left});
}
#endif

std::vector<Way<Adler32>> adler32_ways() {
    std::vector<Way<Adler32>> ways = {{"portable", adler32_portable}};
#ifdef ORVEX_X64
    ways.push_back({"sse2", adler32_sse2});
    if (cpu_has_avx2()) ways.push_back({"avx2", adler32_avx2});
#endif
    return ways;
}

}  // namespace detail

std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> data) {
    static detail::Adler32* const fastest = detail::adler32_ways().back().run;
    return fastest(adler, data);
}

}  // namespace orvex
