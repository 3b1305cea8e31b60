#include "orvex_render/picture/deflate_block.h"

#include <algorithm>
#include <array>

#include "orvex_render/picture/huffman_code.h"
#include "orvex_render/picture/token_writer.h"

namespace orvex::deflate {
namespace {

constexpr std::size_t STORED_MAX = 65535;
constexpr int CODE_LENGTH_SYMBOLS = 19;
constexpr int CODE_LENGTH_BITS = 7;
constexpr std::uint8_t CODE_LENGTH_ORDER[CODE_LENGTH_SYMBOLS] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr int REPEAT_PREVIOUS = 16, REPEAT_ZERO = 17, REPEAT_ZERO_LONG = 18;
constexpr int REPEAT_EXTRA_BITS[3] = {2, 3, 7};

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

// A block's three codes: literals and lengths, distances, and the code lengths of both
// that its header carries in run-length form.
struct BlockCodes {
    Alphabet<LITLEN_SYMBOLS> literal_length;
    Alphabet<DISTANCE_SYMBOLS> distance;
    Alphabet<CODE_LENGTH_SYMBOLS> code_lengths;
    std::array<CodeLengthSymbol, LITLEN_SYMBOLS + DISTANCE_SYMBOLS> header_symbols;
    int header_count = 0;
    int hlit = 0, hdist = 0, hclen = 0;  // the header's counts of lengths sent
};

void build_codes(const TokenBlock& tokens, BlockCodes& codes) {
    Alphabet<LITLEN_SYMBOLS>& litlen = codes.literal_length;
    const std::array<std::uint32_t, 256> literals = tokens.literal_frequencies();
    std::copy(literals.begin(), literals.end(), litlen.freq.begin());
    litlen.freq[END_OF_BLOCK] = 1;
    for (std::size_t k = 0; k < LENGTH_SYMBOLS.size(); ++k)
        litlen.freq[static_cast<std::size_t>(LENGTH_SYMBOLS[k].symbol)] += tokens.length_counts[k];
    codes.distance.freq = tokens.distance_counts;
    // Below deflate's limit, for the token writer's four literals a step (its cost in size:
    // benchmarks/README.md).
    litlen.build(MAX_LITERAL_CODE_BITS);
    codes.distance.build(MAX_CODE_BITS);

    codes.hlit = litlen.used(257);
    codes.hdist = codes.distance.used(1);
    std::array<std::uint8_t, LITLEN_SYMBOLS + DISTANCE_SYMBOLS> all_lengths;
    std::copy(litlen.lengths.begin(), litlen.lengths.begin() + codes.hlit, all_lengths.begin());
    std::copy(codes.distance.lengths.begin(), codes.distance.lengths.begin() + codes.hdist,
              all_lengths.begin() + codes.hlit);
    codes.header_count = run_length_code(all_lengths.data(), codes.hlit + codes.hdist,
                                         codes.header_symbols.data(), codes.code_lengths);
    codes.code_lengths.build(CODE_LENGTH_BITS);
    codes.hclen = CODE_LENGTH_SYMBOLS;
    while (codes.hclen > 4 && codes.code_lengths.lengths[CODE_LENGTH_ORDER[codes.hclen - 1]] == 0)
        --codes.hclen;
}

// The block's size with these codes, to weigh against storing the bytes.
std::size_t coded_bits(const TokenBlock& tokens, const BlockCodes& codes) {
    std::size_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::size_t>(codes.hclen);
    for (std::size_t s = 0; s < CODE_LENGTH_SYMBOLS; ++s)
        bits += std::size_t{codes.code_lengths.freq[s]} *
                (codes.code_lengths.lengths[s] +
                 (s >= REPEAT_PREVIOUS ? REPEAT_EXTRA_BITS[s - REPEAT_PREVIOUS] : 0));
    const Alphabet<LITLEN_SYMBOLS>& litlen = codes.literal_length;
    for (std::size_t s = 0; s < 256; ++s) bits += std::size_t{litlen.freq[s]} * litlen.lengths[s];
    bits += litlen.lengths[END_OF_BLOCK];
    for (std::size_t k = 0; k < LENGTH_SYMBOLS.size(); ++k)
        bits += std::size_t{tokens.length_counts[k]} *
                (litlen.lengths[static_cast<std::size_t>(LENGTH_SYMBOLS[k].symbol)] +
                 static_cast<std::size_t>(LENGTH_SYMBOLS[k].extra_bits));
    for (std::size_t s = 0; s < DISTANCE_SYMBOLS; ++s)
        bits += std::size_t{codes.distance.freq[s]} *
                (codes.distance.lengths[s] + distance_extra_bits(static_cast<int>(s)));
    return bits;
}

void write_header(BitWriter& out, const BlockCodes& codes, bool final) {
    out.put(final ? 1 : 0, 1);
    out.put(2, 2);
    out.put(static_cast<unsigned>(codes.hlit - 257), 5);
    out.put(static_cast<unsigned>(codes.hdist - 1), 5);
    out.put(static_cast<unsigned>(codes.hclen - 4), 4);
    out.flush();
    const Alphabet<CODE_LENGTH_SYMBOLS>& code_lengths = codes.code_lengths;
    for (int k = 0; k < codes.hclen; ++k) {
        out.put(code_lengths.lengths[CODE_LENGTH_ORDER[k]], 3);
        out.flush();
    }
    for (int k = 0; k < codes.header_count; ++k) {
        const CodeLengthSymbol& h = codes.header_symbols[static_cast<std::size_t>(k)];
        out.put(code_lengths.codes[h.symbol], code_lengths.lengths[h.symbol]);
        if (h.symbol >= REPEAT_PREVIOUS)
            out.put(h.extra, static_cast<unsigned>(REPEAT_EXTRA_BITS[h.symbol - REPEAT_PREVIOUS]));
        out.flush();
    }
}

TokenCodes token_codes_of(const BlockCodes& codes) {
    const Alphabet<LITLEN_SYMBOLS>& litlen = codes.literal_length;
    TokenCodes out;
    for (std::size_t b = 0; b < 256; ++b) out.set_literal(b, litlen.codes[b], litlen.lengths[b]);
    for (std::size_t k = 0; k < LENGTH_SYMBOLS.size(); ++k) {
        const SymbolBits& s = LENGTH_SYMBOLS[k];
        const unsigned len = litlen.lengths[static_cast<std::size_t>(s.symbol)];
        out.length[k] =
            Code::of(litlen.codes[static_cast<std::size_t>(s.symbol)] | s.extra_value << len,
                     len + static_cast<unsigned>(s.extra_bits));
    }
    for (std::size_t s = 0; s < DISTANCE_SYMBOLS; ++s)
        out.distance[s] = Code::of(codes.distance.codes[s], codes.distance.lengths[s]);
    return out;
}

// What brings a dynamic block onto a byte boundary at the fewest bits. Its header may send
// zero lengths past the last it needs: of the code-length code (3 bits each), and of the
// distance code (each one more code-length symbol 0, where that symbol has a code); after
// it, empty blocks of the fixed code (10 bits each) or one empty stored block. Eight zero
// lengths, or four empty fixed blocks, add whole bytes, so fewer always suffice.
struct BytePadding {
    int zero_code_lengths = 0;
    int zero_distance_lengths = 0;
    int empty_fixed_blocks = 0;
    bool empty_stored_block = true;
};

constexpr unsigned EMPTY_FIXED_BLOCK_BITS = 3 + 7;

BytePadding padding_to_byte(std::size_t end_bit, const BlockCodes& codes) {
    BytePadding best;
    std::size_t best_bits = (end_bit + 3 + 7) / 8 * 8 - end_bit + 32;  // the stored block
    const int spare_code_lengths = std::min(CODE_LENGTH_SYMBOLS - codes.hclen, 7);
    const unsigned zero_bits = codes.code_lengths.lengths[0];
    const int spare_distances = zero_bits == 0 ? 0 : std::min(DISTANCE_SYMBOLS - codes.hdist, 7);
    for (int zeros = 0; zeros <= spare_code_lengths; ++zeros) {
        for (int distances = 0; distances <= spare_distances; ++distances) {
            for (int blocks = 0; blocks < 4; ++blocks) {
                const std::size_t bits = static_cast<std::size_t>(zeros) * 3 +
                                         static_cast<std::size_t>(distances) * zero_bits +
                                         static_cast<std::size_t>(blocks) * EMPTY_FIXED_BLOCK_BITS;
                if ((end_bit + bits) % 8 != 0 || bits >= best_bits) continue;
                best = {zeros, distances, blocks, false};
                best_bits = bits;
            }
        }
    }
    return best;
}

// Sends the padding's zero lengths in the header.
void add_to_header(const BytePadding& padding, BlockCodes& codes) {
    codes.hclen += padding.zero_code_lengths;
    for (int k = 0; k < padding.zero_distance_lengths; ++k)
        codes.header_symbols[static_cast<std::size_t>(codes.header_count++)] = {0, 0};
    codes.hdist += padding.zero_distance_lengths;
}

}  // namespace

std::size_t block_bound(std::size_t size) {
    return stored_bits(size) / 8 + 2;
}

void write_block(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                 std::size_t size, BlockEnd end) {
    BlockCodes codes;
    build_codes(tokens, codes);
    const std::size_t bits = coded_bits(tokens, codes);
    if (bits >= stored_bits(size)) {
        // Ends on a byte boundary whatever end asks.
        write_stored(out, input, size, end == BlockEnd::last);
        return;
    }
    BytePadding padding{.empty_stored_block = false};
    if (end == BlockEnd::byte_boundary) {
        padding = padding_to_byte(out.partial_bits() + bits, codes);
        add_to_header(padding, codes);
    }
    write_header(out, codes, end == BlockEnd::last);
    const TokenCodes token_codes = token_codes_of(codes);
    write_tokens(out, tokens, input, token_codes);
    out.put(codes.literal_length.codes[END_OF_BLOCK], codes.literal_length.lengths[END_OF_BLOCK]);
    out.flush();
    // Each: not the last block, the fixed code, its end-of-block code (seven zero bits).
    for (int k = 0; k < padding.empty_fixed_blocks; ++k) out.put(0b010, EMPTY_FIXED_BLOCK_BITS);
    out.flush();
    if (padding.empty_stored_block) write_stored(out, nullptr, 0, false);
}

}  // namespace orvex::deflate
