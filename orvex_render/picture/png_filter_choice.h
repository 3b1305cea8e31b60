#pragma once
// The filter of a band of rows, chosen by what each candidate would cost the deflater: an
// estimate of the coded size of Sub and of Paeth over a sample of the band's bytes.

#include <cstddef>
#include <cstdint>

namespace orvex {

// PNG filter types.
enum class RowFilter : std::uint8_t { Sub = 1, Paeth = 4 };

// count rows of row_bytes bytes each, packed from rows; above is the row before the first,
// or nullptr for the top of the picture. Sub where the estimates tie, Paeth where there is
// nothing to sample.
RowFilter cheaper_filter(const std::uint8_t* rows, const std::uint8_t* above, std::size_t row_bytes,
                         std::size_t count);

}  // namespace orvex
