#include "orvex_render/picture/png_chunks.h"

#include <cstring>

#include "orvex_render/picture/crc32.h"

namespace orvex {
namespace {

constexpr std::size_t CHUNK_HEAD = 8;  // length and type
constexpr std::size_t CRC_BYTES = 4;

// Writes the length in front of the chunk whose type starts at type_at and returns the
// chunk's CRC, which goes after its data.
std::uint32_t seal(std::uint8_t* type_at, std::size_t data_bytes) {
    store_u32(type_at - 4, static_cast<std::uint32_t>(data_bytes));
    return crc32_update(0, {type_at, data_bytes + 4});
}

}  // namespace

void store_u32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

void append_png_chunk(std::vector<std::uint8_t>& out, const char* type,
                      std::span<const std::uint8_t> data) {
    const std::size_t start = out.size();
    out.resize(start + CHUNK_HEAD + data.size() + CRC_BYTES);
    std::uint8_t* type_at = out.data() + start + 4;
    std::memcpy(type_at, type, 4);
    if (!data.empty()) std::memcpy(type_at + 4, data.data(), data.size());
    store_u32(type_at + 4 + data.size(), seal(type_at, data.size()));
}

}  // namespace orvex
