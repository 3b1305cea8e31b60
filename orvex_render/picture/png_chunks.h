#pragma once
// PNG chunk framing: length, type, data, and the CRC-32 of type and data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

// v as PNG stores numbers, most significant byte first, in the four bytes from at.
void store_u32(std::uint8_t* at, std::uint32_t v);

// Appends one whole chunk; type is four ASCII letters.
void append_png_chunk(std::vector<std::uint8_t>& out, const char* type,
                      std::span<const std::uint8_t> data);

}  // namespace orvex
