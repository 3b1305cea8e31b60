/*
 * Builds a whole PNG in memory from an RGB picture. Each row is run through all five filters, the
 * lightest result is kept behind its filter byte, and the filtered rows are deflated in one go.
 * The signature and the IHDR, IDAT and IEND chunks then go around that stream in the order PNG
 * requires.
 */
#include "tests/support/reference_png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "orvex_render/picture/png_chunks.h"

namespace orvex::testing {
namespace {

constexpr std::size_t BPP = 3;

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c, with ties
// going to a, then b. The distances are simplified: (a + b - c) - a is b - c. For a=10, b=20, c=15
// they are 5, 5 and 0, so c wins.
int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The row under filter type `type`, into out (row_bytes bytes). One loop per type, so that
// the yardstick is not slowed by a branch per byte.
void filter_row(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                std::uint8_t* out) {
    // The first pixel has no left neighbour; min keeps the copy inside an empty row.
    const std::size_t first = std::min(BPP, row_bytes);
    // Above the top row, PNG filters count every byte as 0.
    const auto up = [&](std::size_t i) -> int { return above ? above[i] : 0; };
    switch (type) {
        case 0:
            std::copy(row, row + row_bytes, out);
            return;
        case 1:
            std::copy(row, row + first, out);
            for (std::size_t i = BPP; i < row_bytes; ++i)
                out[i] = static_cast<std::uint8_t>(row[i] - row[i - BPP]);
            return;
        case 2:
            for (std::size_t i = 0; i < row_bytes; ++i)
                out[i] = static_cast<std::uint8_t>(row[i] - up(i));
            return;
        case 3:
            for (std::size_t i = 0; i < first; ++i)
                out[i] = static_cast<std::uint8_t>(row[i] - up(i) / 2);
            // The sum is taken as int, so 200 + 100 halves to 150 instead of wrapping at 256
            // first.
            for (std::size_t i = BPP; i < row_bytes; ++i)
                out[i] = static_cast<std::uint8_t>(row[i] - (row[i - BPP] + up(i)) / 2);
            return;
        default:
            // With left and upper left both 0, the Paeth predictor is always the byte above, so
            // the call is spared.
            for (std::size_t i = 0; i < first; ++i)
                out[i] = static_cast<std::uint8_t>(row[i] - up(i));
            for (std::size_t i = BPP; i < row_bytes; ++i)
                out[i] = static_cast<std::uint8_t>(
                    row[i] - paeth(row[i - BPP], up(i), above ? above[i - BPP] : 0));
    }
}

// The filtered bytes read as signed, which is how the common encoders weigh them.
std::uint64_t weight(const std::uint8_t* bytes, std::size_t size) {
    // A byte of 255 reads as -1 and weighs 1; 128 weighs the most, 128.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += static_cast<unsigned>(std::abs(static_cast<std::int8_t>(bytes[i])));
    return sum;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> encode_reference_png(const Picture& picture) {
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    // One byte more per row, for the filter type.
    const std::size_t line_bytes = row_bytes + 1;
    std::vector<std::uint8_t> filtered(line_bytes * static_cast<std::size_t>(picture.height));
    std::array<std::vector<std::uint8_t>, 5> trial;
    for (auto& t : trial) t.resize(row_bytes);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* above = y > 0 ? picture.row(y - 1) : nullptr;
        int best = 0;
        std::uint64_t best_weight = ~std::uint64_t{0};
        for (int type = 0; type < 5; ++type) {
            filter_row(type, picture.row(y), above, row_bytes, trial[type].data());
            const std::uint64_t w = weight(trial[type].data(), row_bytes);
            // Strictly less, so a tie keeps the lower filter type: an all-zero row stays at 0.
            if (w < best_weight) best = type, best_weight = w;
        }
        std::uint8_t* line = filtered.data() + line_bytes * static_cast<std::size_t>(y);
        line[0] = static_cast<std::uint8_t>(best);
        std::copy(trial[best].begin(), trial[best].end(), line + 1);
    }

    // Goes in as the buffer's capacity, the worst case for this input, and comes out as the bytes
    // written; hence the resize below.
    uLongf packed_size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, filtered.data(), static_cast<uLong>(filtered.size()),
                  6) != Z_OK)
        throw std::runtime_error("reference deflate failed");
    packed.resize(packed_size);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(picture.width));
    put_u32(header, static_cast<std::uint32_t>(picture.height));
    // Eight bits per sample, colour type 2 (RGB), then deflate, the standard filter set and no
    // interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    append_png_chunk(out, "IHDR", header);
    append_png_chunk(out, "IDAT", packed);
    append_png_chunk(out, "IEND", {});
    return out;
}

}  // namespace orvex::testing
