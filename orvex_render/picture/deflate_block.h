#pragma once
// One deflate block from a block's tokens: dynamic Huffman codes, or the bytes stored as
// they are when that is smaller, as on noise.

#include <cstddef>
#include <cstdint>

#include "orvex_render/picture/bit_writer.h"
#include "orvex_render/picture/deflate_tokens.h"

namespace orvex::deflate {

// The tokens of all of input[0, size). final marks the stream's last block.
void write_block(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                 std::size_t size, bool final);

// An empty stored block: brings the output to a byte boundary without ending the stream,
// so that what follows can be deflated on its own.
void write_sync_marker(BitWriter& out);

// The most bytes that write_block writes for size input bytes.
std::size_t block_bound(std::size_t size);

}  // namespace orvex::deflate
