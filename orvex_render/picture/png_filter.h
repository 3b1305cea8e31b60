#pragma once
// The PNG row filter of the encoder: Paeth on 3-byte pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvex_render/picture/cpu_features.h"

namespace orvex {

// Writes one filtered row of row_bytes bytes (without the filter-type byte) to out.
// above is the unfiltered row before it, or nullptr for the top row; out must not overlap
// either row.
void paeth_filter_rgb_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                          std::uint8_t* out);

namespace detail {

using PaethRow = void(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                      std::uint8_t* out);

// The forms this processor can run, from the portable one to the fastest, which
// paeth_filter_rgb_row uses.
std::vector<Way<PaethRow>> paeth_ways();

void paeth_filter_rgb_row_portable(const std::uint8_t* row, const std::uint8_t* above,
                                   std::size_t row_bytes, std::uint8_t* out);
#ifdef ORVEX_X64
void paeth_filter_rgb_row_sse2(const std::uint8_t* row, const std::uint8_t* above,
                               std::size_t row_bytes, std::uint8_t* out);
// Only where cpu_has_avx2().
void paeth_filter_rgb_row_avx2(const std::uint8_t* row, const std::uint8_t* above,
                               std::size_t row_bytes, std::uint8_t* out);
#endif

}  // namespace detail
}  // namespace orvex
