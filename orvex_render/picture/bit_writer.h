#pragma once
// Bits for a deflate stream, least significant first, gathered in 64 bits and stored eight
// bytes at a time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvex::deflate {

class BitWriter {
public:
    // Room for SLACK bytes past the last byte written must exist at out: every flush
    // stores eight.
    static constexpr std::size_t SLACK = 8;

    explicit BitWriter(std::uint8_t* out) : start_{out}, out_{out} {}

    // The most bits that may be put between flushes.
    static constexpr unsigned MOST_BITS = 56;

    // count bits of value (no higher bits set); at most MOST_BITS between flushes.
    // Hot loops should work on a local copy: stores through the byte pointer could alias
    // the members of an object that lives elsewhere, and keep them out of registers.
    void put(std::uint64_t value, unsigned count) {
        bits_ |= value << filled_;
        filled_ += count;
    }

    // Moves the whole bytes out; at most 7 bits stay behind.
    void flush() {
        store(bits_);
        out_ += filled_ >> 3;
        bits_ >>= filled_ & ~7u;
        filled_ &= 7;
    }

    // Pads with zero bits to the next byte boundary and flushes.
    void align() {
        flush();
        filled_ = (filled_ + 7) & ~7u;
        flush();
    }

    // Whole bytes, after align(): bypasses the bit buffer.
    void bytes(const std::uint8_t* data, std::size_t size) {
        if (size == 0) return;  // data may then be null, which memcpy does not allow
        std::memcpy(out_, data, size);
        out_ += size;
    }

    // Bits past the last whole byte, after a flush.
    unsigned partial_bits() const { return filled_; }

    // Bytes written so far, after a flush, counting a partial last byte.
    std::size_t size() const { return static_cast<std::size_t>(out_ - start_) + (filled_ + 7) / 8; }

private:
    void store(std::uint64_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out_, &v, 8);
        } else {
            for (int i = 0; i < 8; ++i) out_[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }

    std::uint8_t* start_;
    std::uint8_t* out_;
    std::uint64_t bits_ = 0;
    unsigned filled_ = 0;
};

}  // namespace orvex::deflate
