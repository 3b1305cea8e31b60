#pragma once
// One deflate block from a block's tokens: dynamic Huffman codes, or the bytes stored as
// they are when that is smaller, as on noise.

#include <cstddef>
#include <cstdint>

#include "orvex_render/picture/bit_writer.h"
#include "orvex_render/picture/deflate_tokens.h"

namespace orvex::deflate {

// Where a block leaves the stream: open for the next block at any bit, on a byte boundary
// so that what follows can be deflated on its own and joined to it, or ended.
enum class BlockEnd { open, byte_boundary, last };

// The tokens of all of input[0, size).
void write_block(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                 std::size_t size, BlockEnd end);

// The most bytes that write_block writes for size input bytes.
std::size_t block_bound(std::size_t size);

}  // namespace orvex::deflate
