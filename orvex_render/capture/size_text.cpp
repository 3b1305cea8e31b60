/*
 * Formats two 64-bit numbers as one size text, signs included.
 */
#include "orvex_render/capture/size_text.h"

namespace orvex {

std::string size_text(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace orvex
