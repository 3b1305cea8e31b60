#pragma once
// The yardstick for the encoder: a PNG as the common libraries write it by default, zlib
// level 6 on rows that each take the filter with the least sum of absolute differences.

#include <cstdint>
#include <vector>

#include "orvex_render/picture/picture.h"

namespace orvex::testing {

std::vector<std::uint8_t> encode_reference_png(const Picture& picture);

}  // namespace orvex::testing
