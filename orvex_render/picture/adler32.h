#pragma once
// Adler-32 of the zlib stream, at several times the speed of zlib's own on x86-64.

#include <cstdint>
#include <span>

#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex {

// The checksum of everything so far followed by data; start from 1.
std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> data);

namespace detail {

using Adler32 = std::uint32_t (*)(std::uint32_t adler, std::span<const std::uint8_t> data);

// portable, sse2, avx2: one algorithm at two vector widths beside the portable one.
Forms<Adler32> adler32_forms();

std::uint32_t adler32_portable(std::uint32_t adler, std::span<const std::uint8_t> data);

}  // namespace detail
}  // namespace orvex
