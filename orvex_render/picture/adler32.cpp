#include "orvex_render/picture/adler32.h"

#include <zlib.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVEX_ADLER_SSE2 1
#endif

namespace orvex {

#ifdef ORVEX_ADLER_SSE2
namespace {

constexpr std::uint32_t MOD = 65521;
// The longest run after which the scalar sums of zlib's definition still fit 32 bits; it is
// a multiple of 16, and the vector sums below stay in range over it too.
constexpr std::size_t BLOCK = 5552;

std::uint32_t lane_sum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

}  // namespace

// Over a block of n = 16k bytes d[i], s1 grows by the sum of the bytes and s2 by
// n * s1 + sum((n - i) * d[i]). Writing i = 16j + t, the weight n - i is
// 16 * (k - 1 - j) + (16 - t): the first part is 16 times the sum, over the vectors, of the
// bytes before each one; the second is a fixed weight per lane.
std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> data) {
    std::uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights_low = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weights_high = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (left >= 16) {
        const std::size_t block = (left < BLOCK ? left : BLOCK) & ~std::size_t{15};
        __m128i sum = zero, before = zero, weighted = zero;
        for (const std::uint8_t* end = p + block; p < end; p += 16) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            before = _mm_add_epi32(before, sum);
            sum = _mm_add_epi32(sum, _mm_sad_epu8(d, zero));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(d, zero), weights_low));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), weights_high));
        }
        s2 = (s2 + block * s1 + 16 * std::uint64_t{lane_sum(before)} + lane_sum(weighted)) % MOD;
        s1 = (s1 + lane_sum(sum)) % MOD;
        left -= block;
    }
    for (; left > 0; --left) {
        s1 += *p++;
        s2 += s1;
    }
    return static_cast<std::uint32_t>((s2 % MOD) << 16 | (s1 % MOD));
}

#else

std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(adler32_z(adler, data.data(), data.size()));
}

#endif

}  // namespace orvex
