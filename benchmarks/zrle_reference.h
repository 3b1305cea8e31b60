#pragma once
// The second yardstick: the encoder as it stood on zlib, level 1 with run-length matching
// on Paeth-filtered rows, in bands of about 96 KiB deflated at the same time on the shared
// worker pool and laid end to end as one stream. It uses our filter, checksum and chunk
// framing, so that beside our encoder it shows what our own deflater gains over zlib's.

#include <cstdint>
#include <vector>

#include "orvex_render/picture/picture.h"

namespace orvex::bench {

// On at most max_threads threads, the caller's included.
std::vector<std::uint8_t> encode_zrle_png(const Picture& picture, int max_threads);

}  // namespace orvex::bench
