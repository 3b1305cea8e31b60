#pragma once
// CRC-32 of PNG chunks (the polynomial and conventions of zlib's crc32), with carry-less
// multiplication where the processor has it and a table elsewhere.

#include <cstdint>
#include <span>
#include <vector>

#include "orvex_render/picture/cpu_features.h"

namespace orvex {

// The CRC of everything so far followed by data; start from 0.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data);

namespace detail {

using Crc32 = std::uint32_t(std::uint32_t crc, std::span<const std::uint8_t> data);

// The forms this processor can run, from the portable one to the fastest, which
// crc32_update uses.
std::vector<Way<Crc32>> crc32_ways();

std::uint32_t crc32_portable(std::uint32_t crc, std::span<const std::uint8_t> data);
#ifdef ORVEX_X64
// Only where cpu_has_pclmul().
std::uint32_t crc32_pclmul(std::uint32_t crc, std::span<const std::uint8_t> data);
#endif

}  // namespace detail
}  // namespace orvex
