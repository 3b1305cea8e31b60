#pragma once
// Huffman code lengths of least total cost under a limit on the longest code, and the
// canonical codes that deflate derives from them.

#include <cstdint>
#include <span>

namespace orvex::deflate {

// lengths[i] for the symbol of frequency freq[i], none over max_bits (1..15); zero for an
// unused symbol. At least two symbols get a code, used or not, so that the code is
// complete as a decoder wants it. Needs 2 <= freq.size() <= 2^max_bits.
void limited_code_lengths(std::span<const std::uint32_t> freq, int max_bits,
                          std::span<std::uint8_t> lengths);

// The canonical code of each symbol, bit-reversed so that it can be written least
// significant bit first.
void canonical_codes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

}  // namespace orvex::deflate
