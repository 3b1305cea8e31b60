#include "orvex_render/picture/pixel_kernels.h"

#include <algorithm>

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex {
namespace {

// One pixel; its bytes are read before any is written, so rgb may overlap bgra.
void convert_pixel(const std::uint8_t* bgra, std::uint8_t* rgb, std::array<std::uint8_t, 3>& lo,
                   std::array<std::uint8_t, 3>& hi) {
    const std::uint8_t pixel[3] = {bgra[2], bgra[1], bgra[0]};
    for (int k = 0; k < 3; ++k) {
        rgb[k] = pixel[k];
        lo[k] = std::min(lo[k], pixel[k]);
        hi[k] = std::max(hi[k], pixel[k]);
    }
}

void convert_portable(const std::uint8_t* bgra, std::size_t pixels, std::uint8_t* rgb,
                      ChannelExtremes& extremes) {
    std::array<std::uint8_t, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (std::size_t i = 0; i < pixels; ++i) convert_pixel(bgra + 4 * i, rgb + 3 * i, lo, hi);
    if (pixels > 0) extremes.add(lo, hi);
}

void add_rgb_portable(const std::uint8_t* rgb, std::size_t pixels, ChannelExtremes& extremes) {
    std::array<std::uint8_t, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (std::size_t i = 0; i < pixels; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], rgb[3 * i + k]);
            hi[k] = std::max(hi[k], rgb[3 * i + k]);
        }
    if (pixels > 0) extremes.add(lo, hi);
}

#ifdef ORVEX_X64

// Sixteen pixels a step, in two vectors of eight. Within each 16-byte half a shuffle packs
// four pixels' RGB into 12 bytes; a permutation closes the gap between the halves, and each
// store writes 24 bytes of RGB and 8 that the next store overwrites. So the loop stops
// while three more pixels (9 bytes of RGB) lie ahead; in place, each store ends at or
// before the end of its own load and never overwrites a pixel still to be read. Only
// unaligned loads and stores, and no vector leaves the registers: some compilers cannot
// align 32-byte stack slots.
ORVEX_TARGET("avx2")
std::size_t convert_avx2_steps(const std::uint8_t* bgra, std::size_t pixels, std::uint8_t* rgb,
                               ChannelExtremes& extremes) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i close_gap = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    __m256i lo = _mm256_set1_epi8(-1), hi = _mm256_setzero_si256();
    __m256i lo2 = lo, hi2 = hi;
    std::size_t i = 0;
    for (; i + 19 <= pixels; i += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + 4 * i));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + 4 * i + 32));
        lo = _mm256_min_epu8(lo, v);
        hi = _mm256_max_epu8(hi, v);
        lo2 = _mm256_min_epu8(lo2, w);
        hi2 = _mm256_max_epu8(hi2, w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb + 3 * i),
                            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, order), close_gap));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb + 3 * i + 24),
                            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(w, order), close_gap));
    }
    if (i == 0) return 0;
    // Lane k holds channel k % 4 of blue, green, red, fourth byte.
    std::uint8_t lo_lanes[32], hi_lanes[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo_lanes), _mm256_min_epu8(lo, lo2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi_lanes), _mm256_max_epu8(hi, hi2));
    std::array<std::uint8_t, 3> channel_lo{255, 255, 255}, channel_hi{0, 0, 0};
    for (int lane = 0; lane < 32; ++lane) {
        if (lane % 4 == 3) continue;
        const int channel = 2 - lane % 4;
        channel_lo[channel] = std::min(channel_lo[channel], lo_lanes[lane]);
        channel_hi[channel] = std::max(channel_hi[channel], hi_lanes[lane]);
    }
    extremes.add(channel_lo, channel_hi);
    return i;
}

void convert_avx2(const std::uint8_t* bgra, std::size_t pixels, std::uint8_t* rgb,
                  ChannelExtremes& extremes) {
    const std::size_t done = convert_avx2_steps(bgra, pixels, rgb, extremes);
    convert_portable(bgra + 4 * done, pixels - done, rgb + 3 * done, extremes);
}

// Sixteen pixels, 48 bytes, in three vectors: lane k of vector j holds channel (16j + k) % 3.
void add_rgb_sse2_steps(const std::uint8_t* rgb, std::size_t groups, ChannelExtremes& extremes) {
    __m128i lo[3], hi[3];
    for (int j = 0; j < 3; ++j) lo[j] = _mm_set1_epi8(-1), hi[j] = _mm_setzero_si128();
    for (std::size_t g = 0; g < groups; ++g, rgb += 48)
        for (int j = 0; j < 3; ++j) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16 * j));
            lo[j] = _mm_min_epu8(lo[j], v);
            hi[j] = _mm_max_epu8(hi[j], v);
        }
    alignas(16) std::uint8_t lo_bytes[48], hi_bytes[48];
    for (int j = 0; j < 3; ++j) {
        _mm_store_si128(reinterpret_cast<__m128i*>(lo_bytes + 16 * j), lo[j]);
        _mm_store_si128(reinterpret_cast<__m128i*>(hi_bytes + 16 * j), hi[j]);
    }
    std::array<std::uint8_t, 3> channel_lo{255, 255, 255}, channel_hi{0, 0, 0};
    for (int k = 0; k < 48; ++k) {
        channel_lo[k % 3] = std::min(channel_lo[k % 3], lo_bytes[k]);
        channel_hi[k % 3] = std::max(channel_hi[k % 3], hi_bytes[k]);
    }
    extremes.add(channel_lo, channel_hi);
}

void add_rgb_sse2(const std::uint8_t* rgb, std::size_t pixels, ChannelExtremes& extremes) {
    const std::size_t groups = pixels / 16;
    if (groups > 0) add_rgb_sse2_steps(rgb, groups, extremes);
    add_rgb_portable(rgb + 48 * groups, pixels - 16 * groups, extremes);
}
#endif

}  // namespace

void ChannelExtremes::add(const std::array<std::uint8_t, 3>& lo,
                          const std::array<std::uint8_t, 3>& hi) {
    for (int k = 0; k < 3; ++k) {
        lo_[k] = std::min(lo_[k], lo[k]);
        hi_[k] = std::max(hi_[k], hi[k]);
    }
}

void ChannelExtremes::add_rgb(const std::uint8_t* rgb, std::size_t pixels) {
    static const detail::AddRgb chosen = fastest(detail::add_rgb_forms());
    chosen(rgb, pixels, *this);
}

std::optional<ChannelRanges> ChannelExtremes::ranges() const {
    if (lo_[0] > hi_[0]) return std::nullopt;
    return ChannelRanges{hi_[0] - lo_[0], hi_[1] - lo_[1], hi_[2] - lo_[2]};
}

void bgra_to_rgb_measured(const std::uint8_t* bgra, std::size_t pixels, std::uint8_t* rgb,
                          ChannelExtremes& extremes) {
    static const detail::BgraToRgb chosen = fastest(detail::bgra_to_rgb_forms());
    chosen(bgra, pixels, rgb, extremes);
}

namespace detail {

Forms<BgraToRgb> bgra_to_rgb_forms() {
    static constexpr Form<BgraToRgb> FORMS[] = {
        {"portable", runs_anywhere, convert_portable},
#ifdef ORVEX_X64
        {"avx2", cpu_has_avx2, convert_avx2},
#endif
    };
    return FORMS;
}

Forms<AddRgb> add_rgb_forms() {
    static constexpr Form<AddRgb> FORMS[] = {
        {"portable", runs_anywhere, add_rgb_portable},
#ifdef ORVEX_X64
        {"sse2", runs_anywhere, add_rgb_sse2},
#endif
    };
    return FORMS;
}

}  // namespace detail

}  // namespace orvex
