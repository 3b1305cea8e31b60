#pragma once
// Adler-32 of the zlib stream, at several times the speed of zlib's own on x86-64.

#include <cstdint>
#include <span>

#include "orvex_render/picture/cpu_features.h"

namespace orvex {

// The checksum of everything so far followed by data; start from 1.
std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> data);

namespace detail {

// Each way on its own, for the tests that hold them against each other; adler32_update
// picks one.
std::uint32_t adler32_portable(std::uint32_t adler, std::span<const std::uint8_t> data);
#ifdef ORVEX_X64
std::uint32_t adler32_sse2(std::uint32_t adler, std::span<const std::uint8_t> data);
// Only where cpu_has_avx2().
std::uint32_t adler32_avx2(std::uint32_t adler, std::span<const std::uint8_t> data);
#endif

}  // namespace detail
}  // namespace orvex
