// The PNG encoder on pictures the fuzzer makes. The file must read back as the picture's
// own pixels and be the same bytes on any thread count; every form of the hot loops that
// this processor runs must give the portable form's result on the same bytes, and the
// tokenizers' wide versions the portable one's tokens.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/property.h"
#include "orvex_render/picture/adler32.h"
#include "orvex_render/picture/cpu_features.h"
#include "orvex_render/picture/crc32.h"
#include "orvex_render/picture/pixel_kernels.h"
#include "orvex_render/picture/png_decoder.h"
#include "orvex_render/picture/png_encoder.h"
#include "orvex_render/picture/png_filter.h"
#include "orvex_render/picture/png_sub_filter.h"
#include "orvex_render/picture/token_writer.h"
#include "orvex_render/picture/tokenize.h"

namespace orvex::fuzz {
namespace {

constexpr std::size_t HEAD = 5;  // width (2 bytes), height, thread count, how to read pixels
constexpr int MAX_WIDTH = 700;
constexpr int MAX_HEIGHT = 160;  // several bands at the widest, and quick enough to fuzz

// Pixels from the bytes as they are, or, so that long runs and repeats are common, as pairs
// of a repeat count and a value.
std::vector<std::uint8_t> pixels_from(const std::uint8_t* data, std::size_t size,
                                      std::size_t wanted, bool as_runs) {
    std::vector<std::uint8_t> out;
    out.reserve(wanted);
    if (size < 2) as_runs = false;
    for (std::size_t i = 0; out.size() < wanted && size > 0; i += as_runs ? 2 : 1) {
        if (i + (as_runs ? 1 : 0) >= size) i = 0;
        const std::size_t count = as_runs ? 1 + std::size_t{data[i]} * 4 : 1;
        const std::uint8_t value = data[as_runs ? i + 1 : i];
        out.insert(out.end(), std::min(count, wanted - out.size()), value);
    }
    out.resize(wanted);
    return out;
}

deflate::TokenBlock tokens_of(deflate::detail::Tokenizer tokenize,
                              const std::vector<std::uint8_t>& padded, std::size_t size,
                              bool long_matches) {
    deflate::LongMatchFinder finder;
    finder.reset(size);
    deflate::TokenBlock block;
    block.reset(size);
    tokenize(padded.data(), 0, size, long_matches ? &finder : nullptr, block);
    return block;
}

// Codes for the token writer: lengths from 1 to longest bits, picked by the byte, as the
// writer sees them (whether they form a prefix code does not matter to how they are packed).
deflate::TokenCodes codes_for(unsigned longest) {
    deflate::TokenCodes codes;
    for (std::size_t b = 0; b < 256; ++b) {
        // Byte 0 has the longest code, all ones.
        const unsigned length = b == 0 ? longest : 1 + static_cast<unsigned>(b * 7919 % longest);
        codes.set_literal(
            b, static_cast<std::uint32_t>(b == 0 ? ~0u : b * 2654435761u) & ((1u << length) - 1),
            length);
    }
    for (std::size_t k = 0; k < codes.length.size(); ++k)
        codes.length[k] = deflate::Code::of(static_cast<std::uint32_t>(k * 40503) & 0xFFFFF, 20);
    for (std::size_t k = 0; k < codes.distance.size(); ++k)
        codes.distance[k] =
            deflate::Code::of(static_cast<std::uint32_t>(k) & ((1u << (1 + k % 15)) - 1),
                              static_cast<std::uint32_t>(1 + k % 15));
    return codes;
}

std::vector<std::uint8_t> written(deflate::detail::TokenWriter write,
                                  const deflate::TokenBlock& tokens,
                                  const std::vector<std::uint8_t>& padded, std::size_t size,
                                  const deflate::TokenCodes& codes) {
    std::vector<std::uint8_t> out(size * 4 + 64);
    deflate::BitWriter bits{out.data()};
    write(bits, tokens, padded.data(), codes);
    bits.align();
    out.resize(bits.size());
    return out;
}

void check_token_writers(const deflate::TokenBlock& tokens, const std::vector<std::uint8_t>& padded,
                         std::size_t size, std::uint8_t choice) {
    const deflate::TokenCodes codes = codes_for(1 + choice % deflate::MAX_LITERAL_CODE_BITS);
    const std::vector<std::uint8_t> reference =
        written(deflate::detail::write_tokens_portable, tokens, padded, size, codes);
    for (const auto& form : forms_running_here(deflate::detail::token_writer_forms()))
        require(written(form.fn, tokens, padded, size, codes) == reference,
                "a form of the token writer differs from the portable one");
}

// Each form of the tokenizer gives the portable one's tokens, and each form of the token
// writer writes the portable one's bits for them, with codes of every length the fuzzer asks.
void check_tokenizers(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> padded(data, data + size);
    padded.resize(size + deflate::SEARCH_PADDING);
    for (const bool long_matches : {false, true}) {
        const deflate::TokenBlock reference =
            tokens_of(deflate::detail::tokenize_portable, padded, size, long_matches);
        for (const auto& form : forms_running_here(deflate::detail::tokenize_forms())) {
            const deflate::TokenBlock got = tokens_of(form.fn, padded, size, long_matches);
            require(got.count == reference.count &&
                        std::equal(got.tokens.begin(),
                                   got.tokens.begin() + static_cast<std::ptrdiff_t>(got.count),
                                   reference.tokens.begin()) &&
                        got.literal_frequencies() == reference.literal_frequencies() &&
                        got.length_counts == reference.length_counts &&
                        got.distance_counts == reference.distance_counts,
                    "a form of the tokenizer differs from the portable one");
        }
        check_token_writers(reference, padded, size, size > 0 ? data[size - 1] : 0);
    }
}

// The row filters on every row, and the checksums and the pixel conversion on the whole.
void check_forms(const Picture& picture) {
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    std::vector<std::uint8_t> expected(row_bytes), got(row_bytes);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* above = y > 0 ? picture.row(y - 1) : nullptr;
        detail::paeth_filter_rgb_row_portable(picture.row(y), above, row_bytes, expected.data());
        for (const auto& form : forms_running_here(detail::paeth_forms())) {
            form.fn(picture.row(y), above, row_bytes, got.data());
            require(got == expected, "a form of the Paeth filter differs from the portable one");
        }
        detail::sub_filter_portable(picture.row(y), row_bytes, expected.data());
        for (const auto& form : forms_running_here(detail::sub_filter_forms())) {
            form.fn(picture.row(y), row_bytes, got.data());
            require(got == expected, "a form of the Sub filter differs from the portable one");
        }
    }
    const std::span<const std::uint8_t> bytes{picture.rgb};
    for (const auto& form : forms_running_here(detail::adler32_forms()))
        require(form.fn(1, bytes) == detail::adler32_portable(1, bytes),
                "a form of Adler-32 differs from the portable one");
    for (const auto& form : forms_running_here(detail::crc32_forms()))
        require(form.fn(0, bytes) == detail::crc32_portable(0, bytes),
                "a form of CRC-32 differs from the portable one");

    // The picture's bytes read as BGRA pixels, converted in place as a capture is.
    const std::size_t pixels = picture.rgb.size() / 4;
    std::vector<std::uint8_t> reference(
        picture.rgb.begin(), picture.rgb.begin() + static_cast<std::ptrdiff_t>(pixels * 4));
    ChannelExtremes reference_extremes;
    detail::bgra_to_rgb_forms()[0].fn(reference.data(), pixels, reference.data(),
                                      reference_extremes);
    reference.resize(pixels * 3);
    for (const auto& form : forms_running_here(detail::bgra_to_rgb_forms())) {
        std::vector<std::uint8_t> rgb(
            picture.rgb.begin(), picture.rgb.begin() + static_cast<std::ptrdiff_t>(pixels * 4));
        ChannelExtremes extremes;
        form.fn(rgb.data(), pixels, rgb.data(), extremes);
        rgb.resize(pixels * 3);
        require(rgb == reference && extremes.ranges() == reference_extremes.ranges(),
                "a form of the pixel conversion differs from the portable one");
    }
    for (const auto& form : forms_running_here(detail::add_rgb_forms())) {
        ChannelExtremes extremes;
        form.fn(reference.data(), pixels, extremes);
        require(extremes.ranges() == reference_extremes.ranges(),
                "a form of the channel extremes differs from the portable one");
    }
}

}  // namespace
}  // namespace orvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvex;
    using namespace orvex::fuzz;
    check_tokenizers(data, size);
    if (size < HEAD) return 0;
    const int width = 1 + (data[0] | data[1] << 8) % MAX_WIDTH;
    const int height = 1 + data[2] % MAX_HEIGHT;
    const int threads = 2 + data[3] % 7;
    const bool as_runs = (data[4] & 1) != 0;
    Picture picture{
        width, height,
        pixels_from(data + HEAD, size - HEAD, std::size_t(width) * height * 3, as_runs)};
    check_forms(picture);
    const std::vector<std::uint8_t> png = encode_png(picture, 1);
    const auto decoded = decode_png(png);
    require(decoded.has_value(), "the encoded file does not decode");
    require(decoded->width == static_cast<std::uint32_t>(width) &&
                decoded->height == static_cast<std::uint32_t>(height) && decoded->channels == 3,
            "the decoded size differs");
    require(decoded->pixels == picture.rgb, "the decoded pixels differ");
    require(encode_png(picture, threads) == png, "the bytes depend on the thread count");
    return 0;
}
