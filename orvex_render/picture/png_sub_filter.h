#pragma once
// The PNG Sub filter on 3-byte pixels: each byte less the byte of the pixel to its left. On
// line drawings, rows of flat paper with thin lines, it gives smaller files than Paeth at a
// fraction of its time.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvex_render/picture/cpu_features.h"

namespace orvex {

// Writes one filtered row of row_bytes bytes (without the filter-type byte) to out, which
// must not overlap row. Picks the widest version the processor runs; all give the same.
void sub_filter_rgb_row(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);

// Whether a band of rows is flat enough for Sub to beat Paeth: judged on a sample of its
// bytes, the share that equal the byte of the pixel to their left.
bool sub_filter_pays(const std::uint8_t* rows, std::size_t row_bytes, std::size_t count);

namespace detail {

using SubRow = void(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);

// The forms this processor can run, from the portable one to the fastest, which
// sub_filter_rgb_row uses.
std::vector<Way<SubRow>> sub_filter_ways();

void sub_filter_portable(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);
#ifdef ORVEX_X64
void sub_filter_sse2(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);
void sub_filter_avx2(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out);
#endif

}  // namespace detail

}  // namespace orvex
