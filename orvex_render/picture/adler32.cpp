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

// What one vector pass over a block adds to the two sums: over n = sk bytes d[i] taken s
// at a time (a step of two vectors), s1 grows by the sum of the bytes and s2 by n * s1 +
// sum((n - i) * d[i]). Writing i = sj + t, the weight n - i is s * (k - 1 - j) + (s - t):
// the first part is s times the sum, over the steps, of the bytes before each one
// (`before`); the second a fixed weight per lane of the step (`weighted`).
struct Sums {
    std::uint64_t s1, s2;

    void add_block(std::size_t block, std::size_t step, std::uint32_t bytes, std::uint32_t before,
                   std::uint32_t weighted) {
        s2 = (s2 + block * s1 + step * std::uint64_t{before} + weighted) % MOD;
        s1 = (s1 + bytes) % MOD;
    }
    std::uint32_t adler() const { return static_cast<std::uint32_t>(s2 << 16 | s1); }
};

// The vector steps write through references: a vector returned by value from a form the
// shared loop does not know the instruction set of would not have one calling convention.
// Two vectors a step halve the sums of `before` and the loop's own work.
template <class V>
ORVEX_WIDE_INLINE std::uint32_t adler32_wide(std::uint32_t adler,
                                             std::span<const std::uint8_t> data) {
    constexpr std::size_t STEP = 2 * V::WIDTH;
    Sums sums{adler & 0xFFFF, adler >> 16};
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    while (left >= STEP) {
        const std::size_t block = std::min(left, BLOCK) / STEP * STEP;
        typename V::Lanes sum, before, weighted, first, second;
        V::clear(sum);
        V::clear(before);
        V::clear(weighted);
        for (const std::uint8_t* end = p + block; p < end; p += STEP) {
            V::load(first, p);
            V::load(second, p + V::WIDTH);
            V::add(before, sum);
            V::add_byte_sums(sum, first);
            V::add_byte_sums(sum, second);
            V::add_weighted_sums(weighted, first, second);
        }
        sums.add_block(block, STEP, V::total(sum), V::total(before), V::total(weighted));
        left -= block;
    }
    return adler32_portable(sums.adler(), {p, left});
}

std::uint32_t total_of(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

struct Sse2 {
    using Lanes = __m128i;
    static constexpr std::size_t WIDTH = 16;

    static void clear(Lanes& v) { v = _mm_setzero_si128(); }
    static void load(Lanes& v, const std::uint8_t* p) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void add(Lanes& to, const Lanes& v) { to = _mm_add_epi32(to, v); }
    static void add_byte_sums(Lanes& to, const Lanes& d) {
        to = _mm_add_epi32(to, _mm_sad_epu8(d, _mm_setzero_si128()));
    }
    // SSE2 has no multiply-add of bytes: the bytes are widened to 16 bits first.
    static void add_weighted_sums(Lanes& to, const Lanes& first, const Lanes& second) {
        const __m128i zero = _mm_setzero_si128();
        const auto add = [&to, zero](const __m128i d, const __m128i low, const __m128i high) {
            to = _mm_add_epi32(to, _mm_madd_epi16(_mm_unpacklo_epi8(d, zero), low));
            to = _mm_add_epi32(to, _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), high));
        };
        add(first, _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25),
            _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17));
        add(second, _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9),
            _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1));
    }
    static std::uint32_t total(const Lanes& v) { return total_of(v); }
};

struct Avx2 {
    using Lanes = __m256i;
    static constexpr std::size_t WIDTH = 32;

    ORVEX_TARGET("avx2") static void clear(Lanes& v) { v = _mm256_setzero_si256(); }
    ORVEX_TARGET("avx2") static void load(Lanes& v, const std::uint8_t* p) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    ORVEX_TARGET("avx2") static void add(Lanes& to, const Lanes& v) {
        to = _mm256_add_epi32(to, v);
    }
    ORVEX_TARGET("avx2") static void add_byte_sums(Lanes& to, const Lanes& d) {
        to = _mm256_add_epi32(to, _mm256_sad_epu8(d, _mm256_setzero_si256()));
    }
    // The byte-times-weight pairs (at most 255 * 127) fit the signed 16 bits of the
    // multiply-add; a pair of each vector's would not, so each is widened on its own.
    ORVEX_TARGET("avx2")
    static void add_weighted_sums(Lanes& to, const Lanes& first, const Lanes& second) {
        const __m256i high =
            _mm256_setr_epi8(64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47,
                             46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33);
        const __m256i low =
            _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
        const __m256i ones = _mm256_set1_epi16(1);
        to = _mm256_add_epi32(to, _mm256_madd_epi16(_mm256_maddubs_epi16(first, high), ones));
        to = _mm256_add_epi32(to, _mm256_madd_epi16(_mm256_maddubs_epi16(second, low), ones));
    }
    ORVEX_TARGET("avx2") static std::uint32_t total(const Lanes& v) {
        return total_of(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
};

std::uint32_t adler32_sse2(std::uint32_t adler, std::span<const std::uint8_t> data) {
    return adler32_wide<Sse2>(adler, data);
}

ORVEX_TARGET("avx2")
std::uint32_t adler32_avx2(std::uint32_t adler, std::span<const std::uint8_t> data) {
    return adler32_wide<Avx2>(adler, data);
}

}  // namespace
#endif

Forms<Adler32> adler32_forms() {
    static constexpr Form<Adler32> FORMS[] = {
        {"portable", runs_anywhere, adler32_portable},
#ifdef ORVEX_X64
        {"sse2", runs_anywhere, adler32_sse2},
        {"avx2", cpu_has_avx2, adler32_avx2},
#endif
    };
    return FORMS;
}

}  // namespace detail

std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> data) {
    static const detail::Adler32 chosen = fastest(detail::adler32_forms());
    return chosen(adler, data);
}

}  // namespace orvex
