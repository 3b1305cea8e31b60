/*
 * Frames bands that were deflated apart as one PNG file. set_stream() comes first, on each band,
 * and records a CRC per piece. assemble_banded_png() then hands the pieces in band order to an
 * IdatPacker, which appends them to the output vector and derives each chunk's CRC from theirs.
 * The Adler-32 is combined along the same walk and follows the last band as one more piece.
 */
#include "orvex_render/picture/banded_png.h"

#include <zlib.h>

#include <initializer_list>
#include <iterator>
#include <utility>

#include "orvex_render/picture/crc32.h"
#include "orvex_render/picture/png_chunks.h"

namespace orvex {
namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::vector<std::uint8_t> big_endian(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> out;
    // Highest byte first, as PNG and zlib store integers: 640 becomes 00 00 02 80.
    for (const std::uint32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    return out;
}

// IDAT chunks filled with pieces of the stream whose CRCs are known, each chunk's CRC
// combined from them rather than computed again.
class IdatPacker {
public:
    explicit IdatPacker(std::vector<std::uint8_t>& out) : out_{out} {}

    void add(std::span<const std::uint8_t> piece, std::uint32_t crc) {
        // A piece is never split: with 40000 bytes in the chunk, a piece of 30000 would pass
        // 65536, so it starts the next chunk. The limit therefore holds only for pieces of at most
        // PIECE_BYTES.
        if (open_ && data_bytes_ + piece.size() > EncodedBand::PIECE_BYTES) close();
        if (!open_) open();
        out_.insert(out_.end(), piece.begin(), piece.end());
        crc_ = static_cast<std::uint32_t>(
            crc32_combine(crc_, crc, static_cast<z_off_t>(piece.size())));
        data_bytes_ += piece.size();
    }

    void close() {
        if (!open_) return;
        // The length is known only now, so it fills the four bytes open() left free.
        store_u32(out_.data() + start_, static_cast<std::uint32_t>(data_bytes_));
        out_.resize(out_.size() + 4);
        store_u32(out_.data() + out_.size() - 4, crc_);
        open_ = false;
    }

private:
    void open() {
        static constexpr std::uint8_t TYPE[4] = {'I', 'D', 'A', 'T'};
        // An offset rather than a pointer, because a growing vector may move its bytes.
        start_ = out_.size();
        out_.resize(start_ + 4);
        out_.insert(out_.end(), std::begin(TYPE), std::end(TYPE));
        // PNG's chunk CRC covers the type and the data but not the length.
        crc_ = crc32_update(0, TYPE);
        data_bytes_ = 0;
        open_ = true;
    }

    std::vector<std::uint8_t>& out_;
    std::size_t start_ = 0, data_bytes_ = 0;
    std::uint32_t crc_ = 0;
    bool open_ = false;
};

}  // namespace

void EncodedBand::set_stream(std::vector<std::uint8_t> bytes) {
    stream = std::move(bytes);
    piece_crcs.clear();
    // Rounded up: 65537 bytes make two pieces, the second of one byte; an empty stream makes none.
    const std::size_t pieces = (stream.size() + PIECE_BYTES - 1) / PIECE_BYTES;
    for (std::size_t p = 0; p < pieces; ++p) piece_crcs.push_back(crc32_update(0, piece(p)));
}

std::vector<std::uint8_t> assemble_banded_png(int width, int height,
                                              std::span<const EncodedBand> bands) {
    std::size_t total = 0;
    for (const EncodedBand& band : bands) total += band.stream.size();
    std::vector<std::uint8_t> out(std::begin(SIGNATURE), std::end(SIGNATURE));
    // The chunks' frames, IHDR, the checksum and IEND.
    out.reserve(total + 12 * (total / EncodedBand::PIECE_BYTES + bands.size()) + 128);
    std::vector<std::uint8_t> header =
        big_endian({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
    // 8-bit RGB, deflate, filter method 0, no interlace
    header.insert(header.end(), {8, 2, 0, 0, 0});
    append_png_chunk(out, "IHDR", header);

    IdatPacker idat{out};
    // Needs at least one band. Starting from the first band's sum is why the loop combines only
    // from i = 1, with the length before compression, which is what Adler-32 covers.
    uLong adler = bands.front().adler;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const EncodedBand& band = bands[i];
        for (std::size_t p = 0; p < band.piece_crcs.size(); ++p)
            idat.add(band.piece(p), band.piece_crcs[p]);
        if (i > 0)
            adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered_bytes));
    }
    const std::vector<std::uint8_t> checksum = big_endian({static_cast<std::uint32_t>(adler)});
    idat.add(checksum, crc32_update(0, checksum));
    idat.close();
    append_png_chunk(out, "IEND", {});
    return out;
}

}  // namespace orvex
