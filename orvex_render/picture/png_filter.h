#pragma once
// The PNG row filter of the encoder: Paeth on 3-byte pixels.

#include <cstddef>
#include <cstdint>

#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex {

// Writes one filtered row of row_bytes bytes (without the filter-type byte) to out.
// above is the unfiltered row before it, or nullptr for the top row; out must not overlap
// either row.
void paeth_filter_rgb_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                          std::uint8_t* out);

namespace detail {

using PaethRow = void (*)(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                          std::uint8_t* out);

// portable, sse2 (saturating distances), avx2 (unsigned minimum and byte blend), avx512
// (comparisons in mask registers).
Forms<PaethRow> paeth_forms();

void paeth_filter_rgb_row_portable(const std::uint8_t* row, const std::uint8_t* above,
                                   std::size_t row_bytes, std::uint8_t* out);

}  // namespace detail
}  // namespace orvex
