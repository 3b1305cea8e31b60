/*
 * Encodes a picture as PNG through zlib, one band of rows at a time. For each band the encoder
 * filters rows into a small buffer, adds them to the band's checksum and deflates them onto the
 * output, batch by batch. The zlib state and the row buffer are reused from call to call, so one
 * encoder can work on only one band at a time.
 */
#include "benchmarks/zrle_reference.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "orvex_render/picture/adler32.h"
#include "orvex_render/picture/banded_png.h"
#include "orvex_render/picture/png_filter.h"

namespace orvex::bench {
namespace {

constexpr std::size_t BAND_BYTES = 96 * 1024;
constexpr std::size_t BATCH_BYTES = 32 * 1024;  // filtered rows handed to zlib at a time
constexpr std::uint8_t PAETH = 4;
constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x01};

// A raw deflate stream and its buffers, kept by a thread from band to band: each band ends
// on a byte with a full flush, so that the bands join into one stream, which the last ends.
class ZlibBandEncoder {
public:
    ZlibBandEncoder() {
        // Negative window bits make zlib write raw deflate without header or checksum, which is
        // why encode() adds the header and keeps the Adler-32 itself.
        if (deflateInit2(&stream_, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
    }
    ~ZlibBandEncoder() { deflateEnd(&stream_); }
    // A copy would share zlib's internal state, and both destructors would free it.
    ZlibBandEncoder(const ZlibBandEncoder&) = delete;
    ZlibBandEncoder& operator=(const ZlibBandEncoder&) = delete;

    EncodedBand encode(const Picture& picture, int first_row, int rows, bool first, bool last) {
        const int end_row = first_row + rows;
        // Forgets the previous band's history and its finished state, so no match reaches back
        // across bands.
        if (deflateReset(&stream_) != Z_OK) throw std::logic_error("deflate state damaged");
        const std::size_t line_bytes = static_cast<std::size_t>(picture.width) * 3 + 1;
        // At width 1000 a line is 3001 bytes, so a batch has 10 rows; a line over 32 KiB still
        // gets a batch of one.
        const int batch_rows = static_cast<int>(std::max<std::size_t>(1, BATCH_BYTES / line_bytes));
        filtered_.resize(line_bytes * static_cast<std::size_t>(batch_rows));
        EncodedBand band;
        band.filtered_bytes = line_bytes * static_cast<std::size_t>(end_row - first_row);
        std::vector<std::uint8_t> out(
            deflateBound(&stream_, static_cast<uLong>(band.filtered_bytes)) + 16);
        std::size_t used = 0;
        if (first) {
            std::copy(std::begin(ZLIB_HEADER), std::end(ZLIB_HEADER), out.begin());
            used = sizeof ZLIB_HEADER;
        }
        for (int y = first_row; y < end_row;) {
            std::uint8_t* line = filtered_.data();
            for (const int batch_end = std::min(end_row, y + batch_rows); y < batch_end;
                 ++y, line += line_bytes) {
                line[0] = PAETH;
                // The row above comes from the picture, even when it belongs to another band, so
                // bands need not wait for each other.
                paeth_filter_rgb_row(picture.row(y), y > 0 ? picture.row(y - 1) : nullptr,
                                     line_bytes - 1, line + 1);
            }
            const std::span<const std::uint8_t> batch{filtered_.data(), line};
            band.adler = adler32_update(band.adler, batch);
            // By now y is past the batch: 25 rows in batches of 10 give two calls without a flush,
            // then one that ends the band.
            deflate_into(out, used, batch,
                         y < end_row ? Z_NO_FLUSH
                         : last      ? Z_FINISH
                                     : Z_FULL_FLUSH);
        }
        out.resize(used);
        band.set_stream(std::move(out));
        return band;
    }

private:
    // Deflates data into out from used on, growing out as needed.
    void deflate_into(std::vector<std::uint8_t>& out, std::size_t& used,
                      std::span<const std::uint8_t> data, int flush) {
        stream_.next_in = const_cast<Bytef*>(data.data());
        stream_.avail_in = static_cast<uInt>(data.size());
        // Output space left over means zlib has taken all the input and completed the flush; a
        // full buffer may hide more.
        do {
            // Growing can move the buffer, so next_out is set anew each round. Doubling needs out
            // not to be empty.
            if (used == out.size()) out.resize(2 * out.size());
            const std::size_t room = out.size() - used;
            stream_.next_out = out.data() + used;
            stream_.avail_out = static_cast<uInt>(room);
            if (deflate(&stream_, flush) == Z_STREAM_ERROR)
                throw std::logic_error("deflate state damaged");
            used += room - stream_.avail_out;
        } while (stream_.avail_out == 0);
    }

    z_stream stream_{};
    std::vector<std::uint8_t> filtered_;
};

}  // namespace

std::vector<std::uint8_t> encode_zrle_png(const Picture& picture, int max_threads) {
    return encode_banded_png<ZlibBandEncoder>(picture, max_threads, BAND_BYTES);
}

}  // namespace orvex::bench
