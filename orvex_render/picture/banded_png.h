#pragma once
// A PNG file made of bands of rows, each filtered and deflated on its own and at the same
// time as the others, laid end to end as one zlib stream: each band ends on a byte
// boundary, the first carries the zlib header and only the last ends the stream. The
// stream's Adler-32 is combined from those of the bands, and the IDAT chunks run across
// bands, their CRCs combined from those of the pieces each band checked.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orvex_render/picture/picture.h"
#include "orvex_render/picture/worker_pool.h"

namespace orvex {

struct EncodedBand {
    // A chunk holds at most this many bytes of the stream, and a band's part of the stream
    // is checked in pieces of this many, the last one shorter.
    static constexpr std::size_t PIECE_BYTES = 64 * 1024;

    std::vector<std::uint8_t> stream;       // the band's part of the zlib stream
    std::vector<std::uint32_t> piece_crcs;  // CRC-32 of each piece of it
    std::uint32_t adler = 1;                // Adler-32 of the band's filtered bytes
    std::size_t filtered_bytes = 0;

    // Keeps bytes as the band's part of the stream and checks its pieces.
    void set_stream(std::vector<std::uint8_t> bytes);

    // The stream's piece p (of piece_crcs.size()).
    std::span<const std::uint8_t> piece(std::size_t p) const {
        const std::size_t at = p * PIECE_BYTES;
        return std::span{stream}.subspan(at, std::min(PIECE_BYTES, stream.size() - at));
    }
};

// The whole file of an 8-bit RGB picture of the size: signature, IHDR, the bands' streams in
// IDAT chunks of at most PIECE_BYTES, each filled with as many whole pieces as it takes,
// then the stream's checksum, IEND.
std::vector<std::uint8_t> assemble_banded_png(int width, int height,
                                              std::span<const EncodedBand> bands);

// The picture in bands of about band_bytes filtered bytes, encoded on at most max_threads
// threads (the caller's included). Each thread keeps one Encoder for its life, so that
// buffers and deflater state cost no allocation or page fault on the next picture; the
// Encoder's encode(picture, first_row, rows, first, last) gives one band.
template <class Encoder>
std::vector<std::uint8_t> encode_banded_png(const Picture& picture, int max_threads,
                                            std::size_t band_bytes) {
    const std::size_t line_bytes = static_cast<std::size_t>(picture.width) * 3 + 1;
    const int band_rows =
        static_cast<int>(std::clamp<std::size_t>(band_bytes / line_bytes, 1, picture.height));
    const int count = (picture.height + band_rows - 1) / band_rows;

    std::vector<EncodedBand> bands(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    WorkerPool::shared().run(std::clamp(max_threads, 1, count) - 1, [&] {
        thread_local Encoder encoder;
        for (int i; (i = next.fetch_add(1)) < count;) {
            const int first_row = i * band_rows;
            bands[static_cast<std::size_t>(i)] =
                encoder.encode(picture, first_row, std::min(band_rows, picture.height - first_row),
                               i == 0, i == count - 1);
        }
    });
    return assemble_banded_png(picture.width, picture.height, bands);
}

}  // namespace orvex
