#include "orvex_render/picture/png_chunks.h"

#include <algorithm>
#include <cstring>

#include "orvex_render/picture/crc32.h"

namespace orvex {
namespace {

constexpr std::size_t CHUNK_HEAD = 8;  // length and type
constexpr std::size_t CRC_BYTES = 4;
constexpr std::size_t MIN_ROOM = 16;

void store_u32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

// Writes the length in front of the chunk whose type starts at type_at and returns the
// chunk's CRC, which goes after its data.
std::uint32_t seal(std::uint8_t* type_at, std::size_t data_bytes) {
    store_u32(type_at - 4, static_cast<std::uint32_t>(data_bytes));
    return crc32_update(0, {type_at, data_bytes + 4});
}

}  // namespace

void append_png_chunk(std::vector<std::uint8_t>& out, const char* type,
                      std::span<const std::uint8_t> data) {
    const std::size_t start = out.size();
    out.resize(start + CHUNK_HEAD + data.size() + CRC_BYTES);
    std::uint8_t* type_at = out.data() + start + 4;
    std::memcpy(type_at, type, 4);
    if (!data.empty()) std::memcpy(type_at + 4, data.data(), data.size());
    store_u32(type_at + 4 + data.size(), seal(type_at, data.size()));
}

IdatWriter::IdatWriter(std::vector<std::uint8_t>& scratch, std::size_t expected_bytes)
    : bytes_{scratch} {
    const std::size_t chunks = expected_bytes / IDAT_MAX_BYTES + 1;
    const std::size_t wanted = expected_bytes + chunks * (CHUNK_HEAD + CRC_BYTES) + MIN_ROOM;
    if (bytes_.size() < wanted) bytes_.resize(wanted);
}

std::span<std::uint8_t> IdatWriter::room() {
    if (chunk_open_ && chunk_left() < MIN_ROOM) close_chunk();
    // Enough for a chunk head, some data and the CRC, so that closing never grows the buffer.
    const std::size_t tail = CHUNK_HEAD + MIN_ROOM + CRC_BYTES;
    if (bytes_.size() < used_ + tail) bytes_.resize(std::max(bytes_.size() * 2, used_ + tail));
    if (!chunk_open_) {
        chunk_start_ = used_;
        std::memcpy(bytes_.data() + used_ + 4, "IDAT", 4);
        used_ += CHUNK_HEAD;
        chunk_open_ = true;
    }
    return {bytes_.data() + used_, std::min(chunk_left(), bytes_.size() - used_ - CRC_BYTES)};
}

std::size_t IdatWriter::chunk_left() const {
    return chunk_start_ + CHUNK_HEAD + IDAT_MAX_BYTES - used_;
}

void IdatWriter::close_chunk() {
    const std::size_t data_bytes = used_ - chunk_start_ - CHUNK_HEAD;
    chunk_open_ = false;
    if (data_bytes == 0) {
        used_ = chunk_start_;
        return;
    }
    store_u32(bytes_.data() + used_, seal(bytes_.data() + chunk_start_ + 4, data_bytes));
    used_ += CRC_BYTES;
}

std::vector<std::uint8_t> IdatWriter::finish() {
    if (chunk_open_) close_chunk();
    return {bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(used_)};
}

}  // namespace orvex
