#include "orvex_render/picture/deflate_block.h"

#include <algorithm>
#include <array>

#include "orvex_render/picture/huffman_lengths.h"

namespace orvex::deflate {
namespace {

constexpr std::size_t STORED_MAX = 65535;
constexpr int CODE_LENGTH_SYMBOLS = 19;
constexpr int CODE_LENGTH_BITS = 7;
constexpr std::uint8_t CODE_LENGTH_ORDER[CODE_LENGTH_SYMBOLS] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr int REPEAT_PREVIOUS = 16, REPEAT_ZERO = 17, REPEAT_ZERO_LONG = 18;
constexpr int REPEAT_EXTRA_BITS[3] = {2, 3, 7};
// Distances up to this many have their codes in a table; the rest are worked out.
constexpr int TABLED_DISTANCES = 256;

// A code followed by its extra bits (at most 22 bits in all), with their count in the top
// byte: one load in the hot loop.
struct Code {
    std::uint32_t packed = 0;

    static Code of(std::uint32_t bits, std::uint32_t count) { return {bits | count << 24}; }
    std::uint32_t bits() const { return packed & 0xFFFFFF; }
    std::uint32_t count() const { return packed >> 24; }
};

struct CodeLengthSymbol {
    std::uint8_t symbol;
    std::uint8_t extra;
};

// A Huffman code of an alphabet: lengths, and codes ready to be written.
template <std::size_t N>
struct Alphabet {
    std::array<std::uint32_t, N> freq{};
    std::array<std::uint8_t, N> lengths{};
    std::array<std::uint16_t, N> codes{};

    void build(int max_bits) {
        limited_code_lengths(freq, max_bits, lengths);
        canonical_codes(lengths, codes);
    }
    // Symbols up to the last with a code, but at least `least`.
    int used(int least) const {
        int n = static_cast<int>(N);
        while (n > least && lengths[static_cast<std::size_t>(n - 1)] == 0) --n;
        return n;
    }
};

// Runs of equal code lengths in the lengths of both alphabets, as code-length symbols.
int run_length_code(const std::uint8_t* lengths, int n, CodeLengthSymbol* out,
                    Alphabet<CODE_LENGTH_SYMBOLS>& code_lengths) {
    int count = 0;
    const auto emit = [&](int symbol, int extra) {
        out[count++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(extra)};
        ++code_lengths.freq[static_cast<std::size_t>(symbol)];
    };
    for (int i = 0; i < n;) {
        const std::uint8_t len = lengths[i];
        int run = 1;
        while (i + run < n && lengths[i + run] == len) ++run;
        i += run;
        if (len == 0) {
            for (; run >= 11; run -= std::min(run, 138))
                emit(REPEAT_ZERO_LONG, std::min(run, 138) - 11);
            if (run >= 3) {
                emit(REPEAT_ZERO, run - 3);
                run = 0;
            }
        } else {
            emit(len, 0);
            for (--run; run >= 3; run -= std::min(run, 6))
                emit(REPEAT_PREVIOUS, std::min(run, 6) - 3);
        }
        for (; run > 0; --run) emit(len, 0);
    }
    return count;
}

void write_stored(BitWriter& out, const std::uint8_t* input, std::size_t size, bool final) {
    do {
        const std::size_t piece = std::min(size, STORED_MAX);
        out.put(final && piece == size ? 1 : 0, 1);
        out.put(0, 2);
        out.align();
        const std::uint8_t head[4] = {
            static_cast<std::uint8_t>(piece), static_cast<std::uint8_t>(piece >> 8),
            static_cast<std::uint8_t>(~piece), static_cast<std::uint8_t>(~piece >> 8)};
        out.bytes(head, sizeof head);
        out.bytes(input, piece);
        input += piece;
        size -= piece;
    } while (size > 0);
}

// At most a byte of padding before each piece's length fields.
std::size_t stored_bits(std::size_t size) {
    return (size / STORED_MAX + 1) * (3 + 7 + 32) + 8 * size;
}

}  // namespace

std::size_t block_bound(std::size_t size) {
    return stored_bits(size) / 8 + 2;
}

void write_sync_marker(BitWriter& out) {
    write_stored(out, nullptr, 0, false);
}

void write_block(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                 std::size_t size, bool final) {
    Alphabet<LITLEN_SYMBOLS> litlen;
    std::copy(tokens.litlen.begin(), tokens.litlen.begin() + 256, litlen.freq.begin());
    litlen.freq[END_OF_BLOCK] = 1;
    for (int length = MIN_MATCH; length <= MAX_MATCH; ++length)
        litlen.freq[static_cast<std::size_t>(length_symbol(length).symbol)] +=
            tokens.litlen[static_cast<std::size_t>(TokenBlock::LENGTH_BASE + length - MIN_MATCH)];
    Alphabet<DISTANCE_SYMBOLS> distance;
    distance.freq = tokens.distance;
    litlen.build(MAX_CODE_BITS);
    distance.build(MAX_CODE_BITS);

    const int hlit = litlen.used(257);
    const int hdist = distance.used(1);
    std::array<std::uint8_t, LITLEN_SYMBOLS + DISTANCE_SYMBOLS> all_lengths{};
    std::copy(litlen.lengths.begin(), litlen.lengths.begin() + hlit, all_lengths.begin());
    std::copy(distance.lengths.begin(), distance.lengths.begin() + hdist,
              all_lengths.begin() + hlit);
    std::array<CodeLengthSymbol, LITLEN_SYMBOLS + DISTANCE_SYMBOLS> header_symbols{};
    Alphabet<CODE_LENGTH_SYMBOLS> code_lengths;
    const int header_count =
        run_length_code(all_lengths.data(), hlit + hdist, header_symbols.data(), code_lengths);
    code_lengths.build(CODE_LENGTH_BITS);
    int hclen = CODE_LENGTH_SYMBOLS;
    while (hclen > 4 && code_lengths.lengths[CODE_LENGTH_ORDER[hclen - 1]] == 0) --hclen;

    // The block's size with these codes, to weigh against storing the bytes.
    std::size_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::size_t>(hclen);
    for (int s = 0; s < CODE_LENGTH_SYMBOLS; ++s) {
        const std::size_t n = code_lengths.freq[static_cast<std::size_t>(s)];
        bits += n * (code_lengths.lengths[static_cast<std::size_t>(s)] +
                     (s >= REPEAT_PREVIOUS ? REPEAT_EXTRA_BITS[s - REPEAT_PREVIOUS] : 0));
    }
    std::array<Code, 512> token_codes{};
    for (int t = 0; t < 512; ++t) {
        const std::size_t n = tokens.litlen[static_cast<std::size_t>(t)];
        if (n == 0) continue;  // never written
        if (t < 256) {
            token_codes[static_cast<std::size_t>(t)] =
                Code::of(litlen.codes[static_cast<std::size_t>(t)],
                         litlen.lengths[static_cast<std::size_t>(t)]);
        } else {
            const SymbolBits s = length_symbol(t - TokenBlock::LENGTH_BASE + MIN_MATCH);
            const unsigned len = litlen.lengths[static_cast<std::size_t>(s.symbol)];
            token_codes[static_cast<std::size_t>(t)] =
                Code::of(litlen.codes[static_cast<std::size_t>(s.symbol)] | s.extra_value << len,
                         len + static_cast<unsigned>(s.extra_bits));
        }
        bits += n * token_codes[static_cast<std::size_t>(t)].count();
    }
    bits += litlen.lengths[END_OF_BLOCK];
    for (int s = 0; s < DISTANCE_SYMBOLS; ++s)
        bits += std::size_t{distance.freq[static_cast<std::size_t>(s)]} *
                (distance.lengths[static_cast<std::size_t>(s)] + distance_extra_bits(s));
    if (bits >= stored_bits(size)) {
        write_stored(out, input, size, final);
        return;
    }

    out.put(final ? 1 : 0, 1);
    out.put(2, 2);
    out.put(static_cast<unsigned>(hlit - 257), 5);
    out.put(static_cast<unsigned>(hdist - 1), 5);
    out.put(static_cast<unsigned>(hclen - 4), 4);
    out.flush();
    for (int k = 0; k < hclen; ++k) {
        out.put(code_lengths.lengths[CODE_LENGTH_ORDER[k]], 3);
        out.flush();
    }
    for (int k = 0; k < header_count; ++k) {
        const CodeLengthSymbol& h = header_symbols[static_cast<std::size_t>(k)];
        out.put(code_lengths.codes[h.symbol], code_lengths.lengths[h.symbol]);
        if (h.symbol >= REPEAT_PREVIOUS)
            out.put(h.extra, static_cast<unsigned>(REPEAT_EXTRA_BITS[h.symbol - REPEAT_PREVIOUS]));
        out.flush();
    }

    std::array<Code, TABLED_DISTANCES + 1> near{};
    for (int d = 1; d <= TABLED_DISTANCES; ++d) {
        const SymbolBits s = distance_symbol(d);
        const unsigned len = distance.lengths[static_cast<std::size_t>(s.symbol)];
        near[static_cast<std::size_t>(d)] =
            Code::of(distance.codes[static_cast<std::size_t>(s.symbol)] | s.extra_value << len,
                     len + static_cast<unsigned>(s.extra_bits));
    }
    // Each step writes three or two literals, or one token of either kind without a branch on the
    // kind (a literal takes the empty code of distance 0); the codes of a step are joined
    // apart from the writer, so that only one addition to it waits for the one before.
    BitWriter w = out;
    const std::uint16_t* t = tokens.tokens.data();
    const std::uint16_t* const end = t + tokens.count;
    while (t < end) {
        const unsigned token = t[0];
        const Code c = token_codes[token];
        std::uint64_t bits = c.bits();
        unsigned count = c.count();
        if ((token | t[1] | t[2]) < TokenBlock::LENGTH_BASE && t + 2 < end) {
            const Code second = token_codes[t[1]], third = token_codes[t[2]];
            bits |= std::uint64_t{second.bits()} << count;
            count += second.count();
            bits |= std::uint64_t{third.bits()} << count;
            count += third.count();
            t += 3;
        } else if ((token | t[1]) < TokenBlock::LENGTH_BASE && t + 1 < end) {
            const Code second = token_codes[t[1]];
            bits |= std::uint64_t{second.bits()} << count;
            count += second.count();
            t += 2;
        } else {
            const unsigned is_match = token >> 8;
            const unsigned d = t[1] & (0u - is_match);
            t += 1 + is_match;
            if (d <= TABLED_DISTANCES) {
                bits |= std::uint64_t{near[d].bits()} << count;
                count += near[d].count();
            } else {
                const SymbolBits s = distance_symbol(static_cast<int>(d));
                const unsigned len = distance.lengths[static_cast<std::size_t>(s.symbol)];
                bits |= std::uint64_t{distance.codes[static_cast<std::size_t>(s.symbol)] |
                                      s.extra_value << len}
                        << count;
                count += len + static_cast<unsigned>(s.extra_bits);
            }
        }
        w.put(bits, count);
        w.flush();
    }
    out = w;
    out.put(litlen.codes[END_OF_BLOCK], litlen.lengths[END_OF_BLOCK]);
    out.flush();
}

}  // namespace orvex::deflate
