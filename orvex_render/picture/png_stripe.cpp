#include "orvex_render/picture/png_stripe.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "orvex_render/picture/adler32.h"
#include "orvex_render/picture/png_chunks.h"
#include "orvex_render/picture/png_filter.h"

namespace orvex {
namespace {

// Measured on shaded views and line drawings against level 6 on rows filtered adaptively:
// level 1 with run-length matching on Paeth-filtered rows takes about 0.13 of its time on
// shaded views for a file 6% larger, and 0.2 of its time on line drawings for one about
// twice as large. Level 1's hashed matching makes line drawings a quarter smaller but
// shaded views 17% larger than level 6; Sub or Up filters give larger files either way.
constexpr int LEVEL = 1;
constexpr int STRATEGY = Z_RLE;
constexpr int MEM_LEVEL = 8;
constexpr std::uint8_t PAETH = 4;
// Filtered rows go to zlib in batches of about this size, small enough to stay in cache.
constexpr std::size_t BATCH_BYTES = 32 * 1024;
// 32K window, deflate, fastest level; the check bits make the header a multiple of 31.
constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x01};

}  // namespace

struct StripeEncoder::Deflater {
    z_stream stream{};
    Deflater() {
        // A raw stream: the bands share one zlib header and one checksum.
        if (deflateInit2(&stream, LEVEL, Z_DEFLATED, -15, MEM_LEVEL, STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&stream); }

    // Deflates all of [data, data + size) into chunks; flush as zlib's deflate takes it.
    void deflate_into(IdatWriter& out, const std::uint8_t* data, std::size_t size, int flush) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        int status;
        do {
            const std::span<std::uint8_t> room = out.room();
            stream.next_out = room.data();
            stream.avail_out = static_cast<uInt>(room.size());
            status = deflate(&stream, flush);
            out.commit(room.size() - stream.avail_out);
            if (status == Z_STREAM_ERROR) throw std::logic_error("deflate state damaged");
        } while (stream.avail_out == 0);
        if (stream.avail_in != 0 || (flush == Z_FINISH && status != Z_STREAM_END))
            throw std::logic_error("deflate left input behind");
    }
};

StripeEncoder::StripeEncoder() : deflater_(std::make_unique<Deflater>()) {}

StripeEncoder::~StripeEncoder() = default;

EncodedStripe StripeEncoder::encode(const Picture& picture, int first_row, int rows, bool first,
                                    bool last) {
    z_stream& stream = deflater_->stream;
    if (deflateReset(&stream) != Z_OK) throw std::logic_error("deflate state damaged");

    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    const std::size_t line_bytes = row_bytes + 1;
    const int batch_rows = static_cast<int>(std::max<std::size_t>(1, BATCH_BYTES / line_bytes));
    filtered_.resize(line_bytes * static_cast<std::size_t>(std::min(batch_rows, rows)));

    EncodedStripe stripe;
    stripe.filtered_bytes = line_bytes * static_cast<std::size_t>(rows);
    IdatWriter out(chunks_, deflateBound(&stream, static_cast<uLong>(stripe.filtered_bytes)) + 16);
    if (first) {
        const std::span<std::uint8_t> room = out.room();
        std::copy(std::begin(ZLIB_HEADER), std::end(ZLIB_HEADER), room.begin());
        out.commit(sizeof ZLIB_HEADER);
    }

    std::uint32_t adler = 1;
    for (int y = first_row, end = first_row + rows; y < end;) {
        const int batch_end = std::min(end, y + batch_rows);
        std::uint8_t* line = filtered_.data();
        for (; y < batch_end; ++y, line += line_bytes) {
            line[0] = PAETH;
            paeth_filter_rgb_row(picture.row(y), y > 0 ? picture.row(y - 1) : nullptr, row_bytes,
                                 line + 1);
        }
        const std::size_t size = static_cast<std::size_t>(line - filtered_.data());
        adler = adler32_update(adler, {filtered_.data(), size});
        const int flush = y < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
        deflater_->deflate_into(out, filtered_.data(), size, flush);
    }
    stripe.adler = adler;
    stripe.idat_chunks = out.finish();
    return stripe;
}

}  // namespace orvex
