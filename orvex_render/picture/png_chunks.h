#pragma once
// PNG chunk framing: length, type, data, and the CRC-32 of type and data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

// Appends one whole chunk; type is four ASCII letters.
void append_png_chunk(std::vector<std::uint8_t>& out, const char* type,
                      std::span<const std::uint8_t> data);

// Lays a stream of bytes out as consecutive IDAT chunks of at most IDAT_MAX_BYTES data bytes,
// so that a deflater can write straight into chunk data.
class IdatWriter {
public:
    static constexpr std::size_t IDAT_MAX_BYTES = 64 * 1024;

    // Writes into scratch, which it grows to hold about expected_bytes of stream and never
    // shrinks: kept from one use to the next, it costs no allocation and no page faults.
    IdatWriter(std::vector<std::uint8_t>& scratch, std::size_t expected_bytes);

    // Free space inside the current chunk, never less than 16 bytes (zlib's flushes want
    // more than 6); commit() the part that was filled.
    std::span<std::uint8_t> room();
    void commit(std::size_t bytes) { used_ += bytes; }

    // Closes the last chunk and gives the chunks, in a buffer of their own size; an empty
    // stream gives no chunk.
    std::vector<std::uint8_t> finish();

private:
    void close_chunk();
    std::size_t chunk_left() const;  // data bytes the open chunk can still take

    std::vector<std::uint8_t>& bytes_;
    std::size_t used_ = 0;
    std::size_t chunk_start_ = 0;  // where the open chunk's length field is
    bool chunk_open_ = false;
};

}  // namespace orvex
