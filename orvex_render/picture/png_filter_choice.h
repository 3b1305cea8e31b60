#pragma once
// The filter of a band of rows, chosen by what each candidate would cost the deflater: an
// estimate of the coded size of Sub and of Paeth over a sample of the band's bytes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex {

// PNG filter types.
enum class RowFilter : std::uint8_t { Sub = 1, Paeth = 4 };

// count rows of row_bytes bytes each, packed from rows; above is the row before the first,
// or nullptr for the top of the picture. Sub where the estimates tie, Paeth where there is
// nothing to sample.
RowFilter cheaper_filter(const std::uint8_t* rows, const std::uint8_t* above, std::size_t row_bytes,
                         std::size_t count);

namespace detail {

// A sampled stretch of filtered bytes as the deflater would code it: a run of four or more
// equal bytes is its first byte as a literal and a match for the rest; every other byte is
// a literal. A stretch starts a run afresh, whatever the byte before it.
struct StretchTally {
    std::array<std::uint32_t, 256> literals{};  // by value
    std::uint32_t runs = 0;

    bool operator==(const StretchTally&) const = default;
};

// The longest stretch a tally step takes.
constexpr std::size_t MOST_TALLIED = 64;

// Adds bytes[0, size), size at most MOST_TALLIED, to tally; the byte before bytes and 8
// bytes past size must be readable.
using TallyStretch = void (*)(const std::uint8_t* bytes, std::size_t size, StretchTally& tally);

// portable (a scan per run), sse2 and avx2 (masks of bytes equal to the one before, no
// branch per byte but one per literal).
Forms<TallyStretch> tally_forms();

void tally_stretch_portable(const std::uint8_t* bytes, std::size_t size, StretchTally& tally);

}  // namespace detail
}  // namespace orvex
