#pragma once
// The PNG Sub filter on 3-byte pixels: each byte less the byte of the pixel to its left.

#include <cstddef>
#include <cstdint>

#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex {

// Writes one filtered row of row_bytes bytes (without the filter-type byte) to out, which
// must not overlap row. All its forms give the same
// bytes.
void sub_filter_rgb_row(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);

namespace detail {

using SubRow = void (*)(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);

// portable, sse2, avx2: one loop at two vector widths beside the portable one.
Forms<SubRow> sub_filter_forms();

void sub_filter_portable(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);

}  // namespace detail

}  // namespace orvex
