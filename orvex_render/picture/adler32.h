#pragma once
// Adler-32 of the zlib stream, at several times the speed of zlib's own on x86-64.

#include <cstdint>
#include <span>

namespace orvex {

// The checksum of everything so far followed by data; start from 1.
std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> data);

}  // namespace orvex
