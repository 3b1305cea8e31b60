#include "orvex_render/picture/png_filter.h"

#include <cstdlib>

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex {
namespace {

constexpr std::size_t BPP = 3;

std::uint8_t paeth_predictor(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters the bytes [0, n) of a row that has one above it and returns n, as far as the
// vector steps reach from the first byte with a left neighbour.
using VectorSteps = std::size_t (*)(const std::uint8_t* row, const std::uint8_t* above,
                                    std::size_t row_bytes, std::uint8_t* out);

void filter_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                std::uint8_t* out, VectorSteps steps) {
    // With no row above, b and c are 0 and Paeth predicts the left neighbour; for the
    // first pixel, a and c are 0 and it predicts the byte above.
    if (above == nullptr) {
        for (std::size_t i = 0; i < row_bytes; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - (i >= BPP ? row[i - BPP] : 0));
        return;
    }
    const std::size_t first = row_bytes < BPP ? row_bytes : BPP;
    for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    for (std::size_t i = steps ? steps(row, above, row_bytes, out) : first; i < row_bytes; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] -
                                           paeth_predictor(row[i - BPP], above[i], above[i - BPP]));
}

#ifdef ORVEX_X64
// Steps of width bytes from the first byte with a left neighbour, the last one ending at
// the row's end over bytes already written (each output depends on the rows alone);
// returns how far they reached.
template <std::size_t width, class Step>
ORVEX_WIDE_INLINE std::size_t steps_to_end(std::size_t row_bytes, const Step& step) {
    if (row_bytes < BPP + width) return BPP;
    std::size_t i = BPP;
    for (; i + width <= row_bytes; i += width) step(i);
    if (i < row_bytes) step(row_bytes - width);
    return row_bytes;
}

__m128i select(__m128i mask, __m128i if_set, __m128i if_clear) {
    return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

__m128i is_zero(__m128i v) {
    return _mm_cmpeq_epi8(v, _mm_setzero_si128());
}

// Sixteen bytes at a time in unsigned 8-bit lanes. The distances are |b - c| and |a - c|;
// the third, |(b - c) + (a - c)|, is their sum when both differences have the same sign
// (saturating at 255 keeps every comparison right, as the other two are at most 255) and
// their difference otherwise.
std::size_t paeth_sse2(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                       std::uint8_t* out) {
    const auto step = [row, above, out](std::size_t i) {
        const auto load = [](const std::uint8_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const __m128i a = load(row + i - BPP), b = load(above + i), c = load(above + i - BPP);
        const __m128i c_over_b = _mm_subs_epu8(c, b), b_over_c = _mm_subs_epu8(b, c);
        const __m128i c_over_a = _mm_subs_epu8(c, a), a_over_c = _mm_subs_epu8(a, c);
        const __m128i pa = _mm_or_si128(c_over_b, b_over_c);
        const __m128i pb = _mm_or_si128(c_over_a, a_over_c);
        const __m128i signs_differ = _mm_xor_si128(is_zero(c_over_b), is_zero(c_over_a));
        const __m128i pa_over_pb = _mm_subs_epu8(pa, pb), pb_over_pa = _mm_subs_epu8(pb, pa);
        const __m128i pc =
            select(signs_differ, _mm_or_si128(pa_over_pb, pb_over_pa), _mm_adds_epu8(pa, pb));
        const __m128i take_a = _mm_and_si128(is_zero(pa_over_pb), is_zero(_mm_subs_epu8(pa, pc)));
        const __m128i take_b = is_zero(_mm_subs_epu8(pb, pc));
        const __m128i predicted = select(take_a, a, select(take_b, b, c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_sub_epi8(load(row + i), predicted));
    };
    return steps_to_end<16>(row_bytes, step);
}

ORVEX_TARGET("avx2")
__m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ORVEX_TARGET("avx2")
__m256i distance(__m256i x, __m256i y) {
    return _mm256_sub_epi8(_mm256_max_epu8(x, y), _mm256_min_epu8(x, y));
}

ORVEX_TARGET("avx2")
__m256i at_most(__m256i x, __m256i y) {
    return _mm256_cmpeq_epi8(_mm256_min_epu8(x, y), x);
}

// The same sums, 32 bytes at a time, with AVX2's unsigned minimum and byte blend.
ORVEX_TARGET("avx2")
std::size_t paeth_avx2(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                       std::uint8_t* out) {
    const auto step = [row, above, out](std::size_t i) ORVEX_TARGET("avx2") {
        const __m256i a = load(row + i - BPP), b = load(above + i), c = load(above + i - BPP);
        const __m256i pa = distance(b, c), pb = distance(a, c);
        const __m256i signs_differ = _mm256_xor_si256(at_most(c, b), at_most(c, a));
        const __m256i pc =
            _mm256_blendv_epi8(_mm256_adds_epu8(pa, pb), distance(pa, pb), signs_differ);
        const __m256i take_a = at_most(pa, _mm256_min_epu8(pb, pc));
        const __m256i take_b = at_most(pb, pc);
        const __m256i predicted = _mm256_blendv_epi8(_mm256_blendv_epi8(c, b, take_b), a, take_a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_sub_epi8(load(row + i), predicted));
    };
    return steps_to_end<32>(row_bytes, step);
}

ORVEX_TARGET("avx512f,avx512bw")
__m512i load512(const std::uint8_t* p) {
    return _mm512_loadu_si512(p);
}

ORVEX_TARGET("avx512f,avx512bw")
__m512i distance(__m512i x, __m512i y) {
    return _mm512_sub_epi8(_mm512_max_epu8(x, y), _mm512_min_epu8(x, y));
}

// The same sums, 64 bytes at a time, the comparisons in mask registers: each at most one
// instruction, and each choice a masked blend.
ORVEX_TARGET("avx512f,avx512bw")
std::size_t paeth_avx512(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                         std::uint8_t* out) {
    const auto step = [row, above, out](std::size_t i) ORVEX_TARGET("avx512f,avx512bw") {
        const __m512i a = load512(row + i - BPP), b = load512(above + i);
        const __m512i c = load512(above + i - BPP);
        const __m512i pa = distance(b, c), pb = distance(a, c);
        const __mmask64 signs_differ =
            _kxor_mask64(_mm512_cmple_epu8_mask(c, b), _mm512_cmple_epu8_mask(c, a));
        const __m512i pc =
            _mm512_mask_blend_epi8(signs_differ, _mm512_adds_epu8(pa, pb), distance(pa, pb));
        const __mmask64 take_a = _mm512_cmple_epu8_mask(pa, _mm512_min_epu8(pb, pc));
        const __mmask64 take_b = _mm512_cmple_epu8_mask(pb, pc);
        const __m512i predicted =
            _mm512_mask_blend_epi8(take_a, _mm512_mask_blend_epi8(take_b, c, b), a);
        _mm512_storeu_si512(out + i, _mm512_sub_epi8(load512(row + i), predicted));
    };
    return steps_to_end<64>(row_bytes, step);
}

template <VectorSteps steps>
void filter_row_with(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                     std::uint8_t* out) {
    filter_row(row, above, row_bytes, out, steps);
}
#endif

}  // namespace

namespace detail {

void paeth_filter_rgb_row_portable(const std::uint8_t* row, const std::uint8_t* above,
                                   std::size_t row_bytes, std::uint8_t* out) {
    filter_row(row, above, row_bytes, out, nullptr);
}

Forms<PaethRow> paeth_forms() {
    static constexpr Form<PaethRow> FORMS[] = {
        {"portable", runs_anywhere, paeth_filter_rgb_row_portable},
#ifdef ORVEX_X64
        {"sse2", runs_anywhere, filter_row_with<paeth_sse2>},
        {"avx2", cpu_has_avx2, filter_row_with<paeth_avx2>},
        {"avx512", cpu_has_avx512bw, filter_row_with<paeth_avx512>},
#endif
    };
    return FORMS;
}

}  // namespace detail

void paeth_filter_rgb_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                          std::uint8_t* out) {
    static const detail::PaethRow chosen = fastest(detail::paeth_forms());
    chosen(row, above, row_bytes, out);
}

}  // namespace orvex
