#pragma once
// One horizontal band of a picture, filtered and deflated on its own by our deflater, for
// a banded PNG.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvex_render/picture/band_deflater.h"
#include "orvex_render/picture/banded_png.h"
#include "orvex_render/picture/picture.h"

namespace orvex {

// One deflater with its buffers, to be used by one thread for band after band; kept for
// the thread's life, it allocates nothing after the first picture of a size.
class BandEncoder {
public:
    BandEncoder() = default;
    BandEncoder(const BandEncoder&) = delete;
    BandEncoder& operator=(const BandEncoder&) = delete;

    // Rows [first_row, first_row + rows) of the picture. first: the band that begins the
    // stream; last: the band that ends it.
    EncodedBand encode(const Picture& picture, int first_row, int rows, bool first, bool last);

private:
    deflate::BandDeflater deflater_;
    std::vector<std::uint8_t> filtered_;  // the band's filtered rows
};

}  // namespace orvex
