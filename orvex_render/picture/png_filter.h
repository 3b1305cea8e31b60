#pragma once
// The PNG row filter of the encoder: Paeth on 3-byte pixels.

#include <cstddef>
#include <cstdint>

namespace orvex {

// Writes one filtered row of row_bytes bytes (without the filter-type byte) to out.
// above is the unfiltered row before it, or nullptr for the top row; out must not overlap
// either row.
void paeth_filter_rgb_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                          std::uint8_t* out);

}  // namespace orvex
