#include "orvex_render/picture/token_writer.h"

#include <array>

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex::deflate {
namespace {

// A match's length and distance codes in one word: at most 20 + 28 bits.
ORVEX_WIDE_INLINE void write_match(BitWriter& w, const Token& token, const TokenCodes& codes) {
    const Code length = codes.length[token.length - MIN_MATCH];
    const int symbol = fast_distance_symbol(token.distance);
    const Code distance = codes.distance[static_cast<std::size_t>(symbol)];
    const std::uint64_t extra = static_cast<std::uint64_t>(
        token.distance - DISTANCE_BASES[static_cast<std::size_t>(symbol)]);
    const std::uint64_t distance_bits = distance.bits() | extra << distance.count();
    w.put(length.bits() | distance_bits << length.count(),
          length.count() + distance.count() + static_cast<unsigned>(distance_extra_bits(symbol)));
    w.flush();
}

// A run of the byte before (a match at distance 1) by length - 3: its length code and
// extra bits, then the code of distance 1, joined once a block, count in the top byte. Runs
// are most of a rendered picture's matches, and so take one look-up.
class RunCodes {
public:
    explicit RunCodes(const TokenCodes& codes) {
        const Code one = codes.distance[0];
        for (std::size_t k = 0; k < joined_.size(); ++k) {
            const Code length = codes.length[k];
            joined_[k] = (length.bits() | std::uint64_t{one.bits()} << length.count()) |
                         std::uint64_t{length.count() + one.count()} << COUNT_SHIFT;
        }
    }

    ORVEX_WIDE_INLINE void write(BitWriter& w, int length) const {
        const std::uint64_t joined = joined_[static_cast<std::size_t>(length - MIN_MATCH)];
        w.put(joined & ((std::uint64_t{1} << COUNT_SHIFT) - 1),
              static_cast<unsigned>(joined >> COUNT_SHIFT));
        w.flush();
    }

private:
    static constexpr unsigned COUNT_SHIFT = 56;
    std::array<std::uint64_t, MAX_MATCH - MIN_MATCH + 1> joined_;
};

// The token loop around a way of writing a stretch of literals. Its steps are compiled
// into it, so that its writer stays in registers.
template <class Literals>
ORVEX_WIDE_INLINE void write_tokens_with(BitWriter& out, const TokenBlock& tokens,
                                         const std::uint8_t* input, const TokenCodes& codes) {
    // A local writer: stores through the output pointer could otherwise alias its fields.
    BitWriter w = out;
    const RunCodes runs{codes};
    const Literals literals{codes};
    const std::uint8_t* p = input;
    // Held here: the writer's byte stores could otherwise stand for the block's fields.
    const Token* const last = tokens.tokens.data() + tokens.count;
    for (const Token* next = tokens.tokens.data(); next != last; ++next) {
        const Token token = *next;
        p = literals.write(w, p, token.literals);
        if (token.length == 0) continue;
        if (token.distance == 1)
            runs.write(w, token.length);
        else
            write_match(w, token, codes);
        p += token.length;
    }
    out = w;
}

struct OneLiteral {
    const TokenCodes& codes;

    ORVEX_WIDE_INLINE const std::uint8_t* write(BitWriter& w, const std::uint8_t* p,
                                                std::size_t n) const {
        for (const std::uint8_t* const end = p + n; p < end; ++p) {
            w.put(codes.literal_bits[*p], codes.literal_lengths[*p]);
            w.flush();
        }
        return p;
    }
};

// The codes of a step are joined apart from the writer, so that only one addition to it
// waits for the one before.
struct Unrolled {
    static constexpr std::ptrdiff_t PER_STEP = 4;

    const TokenCodes& codes;

    // The first `take` (at most PER_STEP) literals from p. All PER_STEP codes are joined and
    // those past `take` cut off, so that a stretch's last step takes no branch per literal;
    // a step known to be whole needs no cut.
    template <bool CUT>
    ORVEX_WIDE_INLINE void step(BitWriter& w, const std::uint8_t* p, std::ptrdiff_t take) const {
        std::uint64_t bits = 0;
        std::array<unsigned, PER_STEP + 1> ends{};
        for (std::ptrdiff_t k = 0; k < PER_STEP; ++k) {
            bits |= std::uint64_t{codes.literal_bits[p[k]]} << ends[k];
            ends[k + 1] = ends[k] + codes.literal_lengths[p[k]];
        }
        const unsigned count = ends[static_cast<std::size_t>(take)];
        if constexpr (CUT) bits &= (std::uint64_t{1} << count) - 1;
        w.put(bits, count);
        w.flush();
    }

    // Line drawings have many tokens without literals, between the pieces of long runs.
    ORVEX_WIDE_INLINE const std::uint8_t* write(BitWriter& w, const std::uint8_t* p,
                                                std::size_t n) const {
        if (n == 0) return p;
        const std::uint8_t* const end = p + n;
        for (; end - p > PER_STEP; p += PER_STEP) step<false>(w, p, PER_STEP);
        step<true>(w, p, end - p);
        return end;
    }
};

#ifdef ORVEX_X64
// GCC 12's AVX-512 intrinsics hand their masked builtins a register left undefined on
// purpose, which its uninitialised-use warning reports once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Thirty-two literals a step: their codes and lengths looked up in registers by byte
// permutes over the whole 256-entry tables, joined in pairs and then fours by variable
// shifts, and put four at a time; a stretch of up to 32 literals takes one step.
struct PermutedLiterals {
    static constexpr std::ptrdiff_t PER_STEP = 32;
    static_assert(PER_STEP <= static_cast<std::ptrdiff_t>(WRITER_PADDING));
    static_assert(4 * MAX_LITERAL_CODE_BITS <= BitWriter::MOST_BITS);

    // Each table in four quarters of 64 entries: code low byte, code high byte, length.
    __m512i code_lo[4], code_hi[4], length[4];

    ORVEX_TARGET("avx512f,avx512bw,avx512vbmi,bmi,bmi2")
    explicit PermutedLiterals(const TokenCodes& codes) {
        alignas(64) std::array<std::uint8_t, 256> lo, hi;
        for (std::size_t b = 0; b < 256; ++b) {
            lo[b] = static_cast<std::uint8_t>(codes.literal_bits[b]);
            hi[b] = static_cast<std::uint8_t>(codes.literal_bits[b] >> 8);
        }
        for (std::size_t q = 0; q < 4; ++q) {
            code_lo[q] = _mm512_loadu_si512(lo.data() + 64 * q);
            code_hi[q] = _mm512_loadu_si512(hi.data() + 64 * q);
            length[q] = _mm512_loadu_si512(codes.literal_lengths.data() + 64 * q);
        }
    }

    // The table's entries for the bytes of index: a permute covers 128 entries, the top
    // bit of each byte picks the half.
    ORVEX_TARGET("avx512f,avx512bw,avx512vbmi,bmi,bmi2")
    static __m512i look_up(const __m512i (&table)[4], __m512i index, __mmask64 upper) {
        return _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(table[0], index, table[1]),
                                      _mm512_permutex2var_epi8(table[2], index, table[3]));
    }

    // The first take (1..32) literals from p; p is readable for 32 bytes.
    ORVEX_TARGET("avx512f,avx512bw,avx512vbmi,bmi,bmi2")
    void step(BitWriter& w, const std::uint8_t* p, std::ptrdiff_t take) const {
        const __m512i bytes =
            _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
        const __mmask64 upper = _mm512_movepi8_mask(bytes);
        const auto kept =
            static_cast<__mmask32>(_bzhi_u32(0xFFFFFFFFu, static_cast<unsigned>(take)));
        const __m256i lo = _mm512_castsi512_si256(look_up(code_lo, bytes, upper));
        const __m256i hi = _mm512_castsi512_si256(look_up(code_hi, bytes, upper));
        const __m256i len = _mm512_castsi512_si256(look_up(length, bytes, upper));
        // Lanes past take are left out: no bits and no length.
        const __m512i codes16 = _mm512_maskz_mov_epi16(
            kept, _mm512_or_si512(_mm512_cvtepu8_epi16(lo),
                                  _mm512_slli_epi16(_mm512_cvtepu8_epi16(hi), 8)));
        const __m512i lengths16 = _mm512_maskz_cvtepu8_epi16(kept, len);

        const __m512i low16 = _mm512_set1_epi32(0xFFFF);
        const __m512i codes32 = _mm512_or_si512(
            _mm512_and_si512(codes16, low16),
            _mm512_sllv_epi32(_mm512_srli_epi32(codes16, 16), _mm512_and_si512(lengths16, low16)));
        const __m512i lengths32 = _mm512_madd_epi16(lengths16, _mm512_set1_epi16(1));
        const __m512i low32 = _mm512_set1_epi64(0xFFFFFFFF);
        const __m512i codes64 = _mm512_or_si512(
            _mm512_and_si512(codes32, low32),
            _mm512_sllv_epi64(_mm512_srli_epi64(codes32, 32), _mm512_and_si512(lengths32, low32)));
        const __m512i lengths64 = _mm512_sad_epu8(lengths16, _mm512_setzero_si512());

        alignas(64) std::uint64_t words[8], counts[8];
        _mm512_store_si512(words, codes64);
        _mm512_store_si512(counts, lengths64);
        // Only the words that hold literals of the step.
        const std::ptrdiff_t used = (take + 3) / 4;
        for (std::ptrdiff_t k = 0; k < used; ++k) {
            w.put(words[k], static_cast<unsigned>(counts[k]));
            w.flush();
        }
    }

    ORVEX_TARGET("avx512f,avx512bw,avx512vbmi,bmi,bmi2")
    const std::uint8_t* write(BitWriter& w, const std::uint8_t* p, std::size_t n) const {
        if (n == 0) return p;
        const std::uint8_t* const end = p + n;
        for (; end - p > PER_STEP; p += PER_STEP) step(w, p, PER_STEP);
        step(w, p, end - p);
        return end;
    }
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

namespace detail {

void write_tokens_portable(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                           const TokenCodes& codes) {
    write_tokens_with<OneLiteral>(out, tokens, input, codes);
}

namespace {

void write_tokens_unrolled(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                           const TokenCodes& codes) {
    write_tokens_with<Unrolled>(out, tokens, input, codes);
}

#ifdef ORVEX_X64
// The same steps with shifts by any register: the bit writer's shifts then need no moves of
// their counts into one register.
ORVEX_TARGET("bmi2")
void write_tokens_bmi2(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                       const TokenCodes& codes) {
    write_tokens_with<Unrolled>(out, tokens, input, codes);
}

bool runs_avx512_vbmi_and_bmi2() {
    return cpu_has_avx512_vbmi() && cpu_has_bmi2();
}

ORVEX_TARGET("avx512f,avx512bw,avx512vbmi,bmi,bmi2")
void write_tokens_avx512(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                         const TokenCodes& codes) {
    write_tokens_with<PermutedLiterals>(out, tokens, input, codes);
}
#endif

}  // namespace

Forms<TokenWriter> token_writer_forms() {
    static constexpr Form<TokenWriter> FORMS[] = {
        {"portable", runs_anywhere, write_tokens_portable},
        {"unrolled", runs_anywhere, write_tokens_unrolled},
#ifdef ORVEX_X64
        {"bmi2", cpu_has_bmi2, write_tokens_bmi2},
        {"avx512", runs_avx512_vbmi_and_bmi2, write_tokens_avx512},
#endif
    };
    return FORMS;
}

}  // namespace detail

void write_tokens(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                  const TokenCodes& codes) {
    static const detail::TokenWriter chosen = fastest(detail::token_writer_forms());
    chosen(out, tokens, input, codes);
}

}  // namespace orvex::deflate
