#pragma once
// Raw deflate of one band's filtered rows, ending on a byte boundary so that bands deflated
// apart join into one stream: a band that does not end the stream pads its last block to a
// byte boundary, the last band ends the stream with its final block.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orvex_render/picture/deflate_tokens.h"
#include "orvex_render/picture/long_match_finder.h"

namespace orvex::deflate {

class BandDeflater {
public:
    // Bytes past the input's end that must be readable (their values do not matter).
    static constexpr std::size_t INPUT_PADDING = 64;

    // The deflated data[0, size), valid until the next call. Matches reach no further back
    // than data.
    std::span<const std::uint8_t> deflate(const std::uint8_t* data, std::size_t size, bool final);

private:
    // Grown as needed and never cleared: filling it afresh for every band would cost as
    // much as a pass over the band.
    std::vector<std::uint8_t> out_;
    TokenBlock tokens_;
    LongMatchFinder long_matches_;
};

}  // namespace orvex::deflate
