#pragma once
// CRC-32 of PNG chunks (the polynomial and conventions of zlib's crc32), with carry-less
// multiplication where the processor has it and a table elsewhere.

#include <cstdint>
#include <span>

#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex {

// The CRC of everything so far followed by data; start from 0.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data);

namespace detail {

using Crc32 = std::uint32_t (*)(std::uint32_t crc, std::span<const std::uint8_t> data);

// portable (sixteen table look-ups a step), pclmul (carry-less folding).
Forms<Crc32> crc32_forms();

std::uint32_t crc32_portable(std::uint32_t crc, std::span<const std::uint8_t> data);

}  // namespace detail
}  // namespace orvex
