// The PNG encoder on pictures the fuzzer makes. The file must read back as the picture's
// own pixels and be the same bytes on any thread count, and the tokenizers' wide versions
// must give the portable one's tokens for the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/property.h"
#include "orvex_render/picture/cpu_features.h"
#include "orvex_render/picture/png_decoder.h"
#include "orvex_render/picture/png_encoder.h"
#include "orvex_render/picture/run_search.h"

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

using Tokenizer = void (*)(const std::uint8_t*, std::size_t, std::size_t, deflate::LongMatchFinder*,
                           deflate::TokenBlock&);

deflate::TokenBlock tokens_of(Tokenizer tokenize, const std::vector<std::uint8_t>& padded,
                              std::size_t size, bool long_matches) {
    deflate::LongMatchFinder finder;
    finder.reset(size);
    deflate::TokenBlock block;
    block.reset(size);
    tokenize(padded.data(), 0, size, long_matches ? &finder : nullptr, block);
    return block;
}

void check_tokenizers(const std::uint8_t* data, std::size_t size) {
#ifdef ORVEX_X64
    std::vector<std::uint8_t> padded(data, data + size);
    padded.resize(size + deflate::SEARCH_PADDING);
    std::vector<Tokenizer> wide = {deflate::detail::tokenize_sse2};
    if (cpu_has_avx2()) wide.push_back(deflate::detail::tokenize_avx2);
    for (const bool long_matches : {false, true}) {
        const deflate::TokenBlock reference =
            tokens_of(deflate::detail::tokenize_portable, padded, size, long_matches);
        for (const Tokenizer tokenize : wide) {
            const deflate::TokenBlock got = tokens_of(tokenize, padded, size, long_matches);
            require(got.count == reference.count &&
                        std::equal(got.tokens.begin(),
                                   got.tokens.begin() + static_cast<std::ptrdiff_t>(got.count),
                                   reference.tokens.begin()) &&
                        got.literal_frequencies() == reference.literal_frequencies() &&
                        got.length_counts == reference.length_counts &&
                        got.distance_counts == reference.distance_counts,
                    "a wide tokenizer differs from the portable one");
        }
    }
#else
    (void)data;
    (void)size;
#endif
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
