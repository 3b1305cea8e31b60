#include "orvex_render/picture/png_band.h"

#include <iterator>
#include <utility>

#include "orvex_render/picture/adler32.h"
#include "orvex_render/picture/png_filter.h"
#include "orvex_render/picture/png_filter_choice.h"
#include "orvex_render/picture/png_sub_filter.h"

namespace orvex {
namespace {

// 32K window, deflate, fastest level; the check bits make the header a multiple of 31.
constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x01};

}  // namespace

EncodedBand BandEncoder::encode(const Picture& picture, int first_row, int rows, bool first,
                                bool last) {
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    const std::size_t line_bytes = row_bytes + 1;
    EncodedBand band;
    band.filtered_bytes = line_bytes * static_cast<std::size_t>(rows);
    filtered_.resize(band.filtered_bytes + deflate::BandDeflater::INPUT_PADDING);
    const RowFilter filter =
        cheaper_filter(picture.row(first_row), first_row > 0 ? picture.row(first_row - 1) : nullptr,
                       row_bytes, static_cast<std::size_t>(rows));
    const bool sub = filter == RowFilter::Sub;
    std::uint8_t* line = filtered_.data();
    for (int y = first_row, end = first_row + rows; y < end; ++y, line += line_bytes) {
        line[0] = static_cast<std::uint8_t>(filter);
        if (sub)
            sub_filter_rgb_row(picture.row(y), row_bytes, line + 1);
        else
            paeth_filter_rgb_row(picture.row(y), y > 0 ? picture.row(y - 1) : nullptr, row_bytes,
                                 line + 1);
    }
    band.adler = adler32_update(1, {filtered_.data(), band.filtered_bytes});

    const std::span<const std::uint8_t> deflated =
        deflater_.deflate(filtered_.data(), band.filtered_bytes, last);
    std::vector<std::uint8_t> stream;
    stream.reserve(deflated.size() + sizeof ZLIB_HEADER);
    if (first) stream.assign(std::begin(ZLIB_HEADER), std::end(ZLIB_HEADER));
    stream.insert(stream.end(), deflated.begin(), deflated.end());
    band.set_stream(std::move(stream));
    return band;
}

}  // namespace orvex
