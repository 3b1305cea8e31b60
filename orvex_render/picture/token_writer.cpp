#include "orvex_render/picture/token_writer.h"

#include <array>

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
    const std::uint8_t* p = input;
    // Held here: the writer's byte stores could otherwise stand for the block's fields.
    const Token* const last = tokens.tokens.data() + tokens.count;
    for (const Token* next = tokens.tokens.data(); next != last; ++next) {
        const Token token = *next;
        p = Literals::write(w, p, token.literals, codes);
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
    ORVEX_WIDE_INLINE static const std::uint8_t* write(BitWriter& w, const std::uint8_t* p,
                                                       std::size_t n, const TokenCodes& codes) {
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

    // The first `take` (at most PER_STEP) literals from p. All PER_STEP codes are joined and
    // those past `take` cut off, so that a stretch's last step takes no branch per literal;
    // a step known to be whole needs no cut.
    template <bool CUT>
    ORVEX_WIDE_INLINE static void step(BitWriter& w, const std::uint8_t* p, std::ptrdiff_t take,
                                       const TokenCodes& codes) {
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
    ORVEX_WIDE_INLINE static const std::uint8_t* write(BitWriter& w, const std::uint8_t* p,
                                                       std::size_t n, const TokenCodes& codes) {
        if (n == 0) return p;
        const std::uint8_t* const end = p + n;
        for (; end - p > PER_STEP; p += PER_STEP) step<false>(w, p, PER_STEP, codes);
        step<true>(w, p, end - p, codes);
        return end;
    }
};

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
#endif

}  // namespace

Forms<TokenWriter> token_writer_forms() {
    static constexpr Form<TokenWriter> FORMS[] = {
        {"portable", runs_anywhere, write_tokens_portable},
        {"unrolled", runs_anywhere, write_tokens_unrolled},
#ifdef ORVEX_X64
        {"bmi2", cpu_has_bmi2, write_tokens_bmi2},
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
