#include "orvex_render/picture/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "orvex_render/picture/output_file.h"
#include "orvex_render/picture/png_chunks.h"
#include "orvex_render/picture/png_stripe.h"
#include "orvex_render/picture/worker_pool.h"

namespace orvex {
namespace {

// Bands of about this many filtered bytes: eight per thread at 1920x1080 on eight threads,
// so that threads that drew cheap bands (plain sky, empty paper) take more and none waits
// long for the last one. Measured against 128 KiB and 256 KiB, that is the fastest on
// eight threads, while each band's own Huffman tables and flush add under 0.5% to a file.
constexpr std::size_t STRIPE_BYTES = 96 * 1024;
// Adler-32 combining counts a band's bytes in a z_off_t, 32 bits on Windows, and a band
// never holds less than a row.
constexpr std::size_t MAX_ROW_BYTES = std::size_t{1} << 30;
constexpr int DEFAULT_THREADS = 8;
constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void check_picture(const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0)
        throw std::invalid_argument("a PNG needs at least one pixel");
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    if (row_bytes + 1 > MAX_ROW_BYTES) throw std::length_error("picture too wide for PNG encoding");
    if (picture.rgb.size() != row_bytes * static_cast<std::size_t>(picture.height))
        throw std::invalid_argument("picture buffer does not match its size");
}

std::vector<std::uint8_t> big_endian(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> out;
    for (const std::uint32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    return out;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Picture& picture) {
    return encode_png(picture, DEFAULT_THREADS);
}

std::vector<std::uint8_t> encode_png(const Picture& picture, int max_threads) {
    check_picture(picture);
    const std::size_t line_bytes = static_cast<std::size_t>(picture.width) * 3 + 1;
    const int stripe_rows =
        static_cast<int>(std::clamp<std::size_t>(STRIPE_BYTES / line_bytes, 1, picture.height));
    const int count = (picture.height + stripe_rows - 1) / stripe_rows;

    std::vector<EncodedStripe> stripes(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    WorkerPool::shared().run(std::clamp(max_threads, 1, count) - 1, [&] {
        // Each thread keeps its deflater and buffers from picture to picture: made afresh,
        // zlib's state and the buffers cost allocations and page faults on every encode.
        thread_local StripeEncoder encoder;
        for (int i; (i = next.fetch_add(1)) < count;) {
            const int first_row = i * stripe_rows;
            stripes[static_cast<std::size_t>(i)] = encoder.encode(
                picture, first_row, std::min(stripe_rows, picture.height - first_row), i == 0,
                i == count - 1);
        }
    });

    std::size_t total = 0;
    for (const EncodedStripe& stripe : stripes) total += stripe.idat_chunks.size();
    std::vector<std::uint8_t> out(std::begin(SIGNATURE), std::end(SIGNATURE));
    out.reserve(total + 128);
    std::vector<std::uint8_t> header = big_endian(
        {static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height)});
    // 8-bit RGB, deflate, filter method 0, no interlace
    header.insert(header.end(), {8, 2, 0, 0, 0});
    append_png_chunk(out, "IHDR", header);

    uLong adler = stripes.front().adler;
    for (std::size_t i = 0; i < stripes.size(); ++i) {
        out.insert(out.end(), stripes[i].idat_chunks.begin(), stripes[i].idat_chunks.end());
        if (i > 0)
            adler = adler32_combine(adler, stripes[i].adler,
                                    static_cast<z_off_t>(stripes[i].filtered_bytes));
    }
    // The stream's checksum in a chunk of its own: it is known only once every band is done.
    append_png_chunk(out, "IDAT", big_endian({static_cast<std::uint32_t>(adler)}));
    append_png_chunk(out, "IEND", {});
    return out;
}

void write_png_file(const Picture& picture, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = encode_png(picture);
    OutputFile file{path};
    file.write(bytes);
    file.close();
}

}  // namespace orvex
