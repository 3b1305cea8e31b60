#pragma once
// Adler-32 of the zlib stream, at several times the speed of zlib's own on x86-64.

#include <cstdint>
#include <span>
#include <vector>

#include "orvex_render/picture/cpu_features.h"

namespace orvex {

// The checksum of everything so far followed by data; start from 1.
std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> data);

namespace detail {

using Adler32 = std::uint32_t(std::uint32_t adler, std::span<const std::uint8_t> data);

// The forms this processor can run, from the portable one to the fastest, which
// adler32_update uses.
std::vector<Way<Adler32>> adler32_ways();

std::uint32_t adler32_portable(std::uint32_t adler, std::span<const std::uint8_t> data);
#ifdef ORVEX_X64
std::uint32_t adler32_sse2(std::uint32_t adler, std::span<const std::uint8_t> data);
// Only where cpu_has_avx2().
std::uint32_t adler32_avx2(std::uint32_t adler, std::span<const std::uint8_t> data);
#endif

}  // namespace detail
}  // namespace orvex
