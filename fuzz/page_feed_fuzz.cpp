// The data URL and the page-feed script. The Base64 text must decode back to its
// bytes, the data URL to the PNG form of its picture and that to the picture's own
// pixels, and the script must carry its data URL once, as a literal that reads back
// as it, inside a fixed text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/json_string_decoder.h"
#include "fuzz/property.h"
#include "orvex_render/base/utf16_text.h"
#include "orvex_render/bridge/page_feed.h"
#include "orvex_render/picture/png_decoder.h"
#include "orvex_render/picture/png_encoder.h"

namespace orvex::fuzz {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// RFC 4648 with padding, strictly: whole quads, "=" only at the end, and no bits set
// that the last character's padding leaves over.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        const std::size_t pad = last ? (text[at + 3] == '=') + (text[at + 2] == '=') : 0;
        if (pad == 1 && text[at + 2] == '=') return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t digit = k >= 4 - pad ? 0 : ALPHABET.find(text[at + k]);
            if (digit == std::string_view::npos) return std::nullopt;
            v = v << 6 | static_cast<std::uint32_t>(digit);
        }
        if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
        for (std::size_t k = 0; k < 3 - pad; ++k)
            out.push_back(static_cast<std::uint8_t>(v >> (16 - 8 * k)));
    }
    return out;
}

void check_base64(std::span<const std::uint8_t> bytes) {
    const std::string text = base64(bytes);
    const std::optional<std::vector<std::uint8_t>> back = decode_base64(text);
    require(back && std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()),
            "Base64 decodes back to its bytes");
}

// A small picture made of the input: its first two bytes give the size, the rest
// the pixels, over and over.
Picture picture_of(std::span<const std::uint8_t> bytes) {
    Picture picture;
    picture.width = 1 + (bytes.size() > 0 ? bytes[0] % 24 : 0);
    picture.height = 1 + (bytes.size() > 1 ? bytes[1] % 24 : 0);
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    const std::span<const std::uint8_t> pixels = bytes.size() > 2 ? bytes.subspan(2) : bytes;
    for (std::size_t i = 0; i < picture.rgb.size() && !pixels.empty(); ++i)
        picture.rgb[i] = pixels[i % pixels.size()];
    return picture;
}

void check_data_url(const Picture& picture) {
    constexpr std::string_view head = "data:image/png;base64,";
    const std::string url = png_data_url(picture);
    require(url.starts_with(head), "the data URL names a Base64 PNG");
    const std::optional<std::vector<std::uint8_t>> png =
        decode_base64(std::string_view{url}.substr(head.size()));
    require(png.has_value(), "the data URL's payload is Base64");
    require(*png == encode_png(picture), "the data URL carries the PNG form of the picture");
    const std::optional<DecodedPng> decoded = decode_png(*png);
    require(decoded && decoded->channels == 3 &&
                decoded->width == static_cast<std::uint32_t>(picture.width) &&
                decoded->height == static_cast<std::uint32_t>(picture.height) &&
                decoded->pixels == picture.rgb,
            "the data URL's PNG shows the picture");
}

void check_script(std::string_view data_url) {
    static const std::string empty = inject_script("");
    static const std::string_view before = std::string_view{empty}.substr(0, empty.find('"'));
    static const std::string_view after = std::string_view{empty}.substr(before.size() + 2);
    const std::string script = inject_script(data_url);
    require(script.starts_with(before) && script.ends_with(after) &&
                script.size() >= before.size() + after.size(),
            "the script is one fixed text around its literal");
    const std::string_view literal = std::string_view{script}.substr(
        before.size(), script.size() - before.size() - after.size());
    require(decode_json_string(literal) == to_utf8(to_utf16(data_url)),
            "the script's literal reads back as its data URL");
    require(std::all_of(script.begin(), script.end(),
                        [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }),
            "the script is ASCII");
}

}  // namespace
}  // namespace orvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes{data, size};
    orvex::fuzz::check_base64(bytes);
    orvex::fuzz::check_data_url(orvex::fuzz::picture_of(bytes));
    orvex::fuzz::check_script({reinterpret_cast<const char*>(data), size});
    return 0;
}
