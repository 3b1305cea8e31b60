#include "orvex_render/picture/band_deflater.h"

#include <algorithm>

#include "orvex_render/picture/bit_writer.h"
#include "orvex_render/picture/deflate_block.h"
#include "orvex_render/picture/token_writer.h"
#include "orvex_render/picture/tokenize.h"

namespace orvex::deflate {
namespace {

// Input per block: a band of the usual size is one block; the rows of a very wide picture
// are cut so that the codes still follow their statistics.
constexpr std::size_t BLOCK_BYTES = 128 * 1024;

}  // namespace

static_assert(BandDeflater::INPUT_PADDING >= SEARCH_PADDING &&
              BandDeflater::INPUT_PADDING >= WRITER_PADDING);

std::span<const std::uint8_t> BandDeflater::deflate(const std::uint8_t* data, std::size_t size,
                                                    bool final) {
    const std::size_t blocks = std::max<std::size_t>(1, (size + BLOCK_BYTES - 1) / BLOCK_BYTES);
    // The last block's padding to a byte boundary takes less than an empty stored block.
    const std::size_t bound =
        blocks * block_bound(size / blocks + 1) + block_bound(0) + BitWriter::SLACK;
    if (out_.size() < bound) out_.resize(bound);
    BitWriter bits{out_.data()};
    long_matches_.reset(size);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t begin = size * b / blocks, end = size * (b + 1) / blocks;
        tokens_.reset(end - begin);
        tokenize(data, begin, end, &long_matches_, tokens_);
        const BlockEnd block_end = b + 1 < blocks ? BlockEnd::open
                                   : final        ? BlockEnd::last
                                                  : BlockEnd::byte_boundary;
        write_block(bits, tokens_, data + begin, end - begin, block_end);
    }
    if (final) bits.align();
    return {out_.data(), bits.size()};
}

}  // namespace orvex::deflate
