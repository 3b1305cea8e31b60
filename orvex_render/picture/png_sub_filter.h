#pragma once
// The PNG Sub filter on 3-byte pixels: each byte less the byte of the pixel to its left. On
// line drawings, rows of flat paper with thin lines, it gives smaller files than Paeth at a
// fraction of its time.

#include <cstddef>
#include <cstdint>

#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex {

// Writes one filtered row of row_bytes bytes (without the filter-type byte) to out, which
// must not overlap row. Picks the widest version the processor runs; all give the same.
void sub_filter_rgb_row(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);

// Whether a band of rows is flat enough for Sub to beat Paeth: judged on a sample of its
// bytes, the share that equal the byte of the pixel to their left.
bool sub_filter_pays(const std::uint8_t* rows, std::size_t row_bytes, std::size_t count);

namespace detail {

using SubRow = void (*)(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);

// portable, sse2, avx2: one loop at two vector widths beside the portable one.
Forms<SubRow> sub_filter_forms();

void sub_filter_portable(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);

}  // namespace detail

}  // namespace orvex
