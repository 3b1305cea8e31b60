#include "orvex_render/picture/literal_counts.h"

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex::deflate {
namespace detail {

void count_literals_portable(std::uint8_t* bytes, std::size_t count, LiteralTables& tables) {
    for (auto& table : tables) table.fill(0);
    std::size_t k = 0;
    for (; k + LITERAL_TABLES <= count; k += LITERAL_TABLES)
        for (std::size_t t = 0; t < LITERAL_TABLES; ++t) ++tables[t][bytes[k + t]];
    for (; k < count; ++k) ++tables[0][bytes[k]];
}

#ifdef ORVEX_X64
namespace {

// Filtered rows differ from their prediction mostly by 0 or ±1 or ±2: on the textured render
// these five values are four fifths of the literals.
constexpr std::uint8_t COMMON[] = {0, 1, 2, 254, 255};

// The common values' counts from a compare a value per 64 bytes; the other bytes packed
// to the front of bytes as they go, then counted a byte at a time.
ORVEX_TARGET("avx512f,avx512bw,avx512vbmi2,popcnt")
void count_literals_avx512(std::uint8_t* bytes, std::size_t count, LiteralTables& tables) {
    constexpr std::size_t STEP = 64;
    constexpr std::size_t VALUES = sizeof COMMON;
    __m512i value[VALUES];
    for (std::size_t v = 0; v < VALUES; ++v)
        value[v] = _mm512_set1_epi8(static_cast<char>(COMMON[v]));
    std::uint64_t common[VALUES] = {};
    std::size_t k = 0, others = 0;
    // The packed bytes end no later than the step being read, so they never overwrite it.
    for (; k + STEP <= count; k += STEP) {
        const __m512i step = _mm512_loadu_si512(bytes + k);
        __mmask64 seen = 0;
        for (std::size_t v = 0; v < VALUES; ++v) {
            const __mmask64 equal = _mm512_cmpeq_epi8_mask(step, value[v]);
            common[v] += static_cast<std::uint64_t>(_mm_popcnt_u64(equal));
            seen |= equal;
        }
        const __mmask64 other = ~seen;
        _mm512_storeu_si512(bytes + others, _mm512_maskz_compress_epi8(other, step));
        others += static_cast<std::size_t>(_mm_popcnt_u64(other));
    }
    for (; k < count; ++k) bytes[others++] = bytes[k];
    count_literals_portable(bytes, others, tables);
    for (std::size_t v = 0; v < VALUES; ++v)
        tables[0][COMMON[v]] += static_cast<std::uint32_t>(common[v]);
}

}  // namespace
#endif

Forms<LiteralCounter> literal_counter_forms() {
    static constexpr Form<LiteralCounter> FORMS[] = {
        {"portable", runs_anywhere, count_literals_portable},
#ifdef ORVEX_X64
        {"avx512", cpu_has_avx512_vbmi2, count_literals_avx512},
#endif
    };
    return FORMS;
}

}  // namespace detail

void count_literals(std::uint8_t* bytes, std::size_t count, LiteralTables& tables) {
    static const detail::LiteralCounter chosen = fastest(detail::literal_counter_forms());
    chosen(bytes, count, tables);
}

}  // namespace orvex::deflate
