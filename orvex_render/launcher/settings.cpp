#include "orvex_render/launcher/settings.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "orvex_render/desktop/utf16_text.h"
#include "orvex_render/launcher/executable_path.h"

#ifndef ORVEX_RENDER_HOST
#define ORVEX_RENDER_HOST "tavrel.example"
#endif

namespace orvex {

const std::string DEFAULT_RENDER_URL = "https://" ORVEX_RENDER_HOST "/render";

namespace {

bool is_trimmed_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::vector<char32_t>> decode_strict(std::string_view bytes) {
    std::vector<char32_t> out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, cp = b0 & 0x1F, minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, cp = b0 & 0x0F, minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, cp = b0 & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        if (bytes.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::filesystem::path base_dir() {
    return executable_path().parent_path();
}

std::string render_address_from_bytes(std::string_view bytes) {
    const auto decoded = decode_strict(bytes);
    if (!decoded) return {};
    std::vector<char32_t> text;
    text.reserve(decoded->size());
    for (std::size_t i = 0; i < decoded->size(); ++i) {
        const char32_t c = (*decoded)[i];
        if (c == U'\r') {
            text.push_back(U'\n');
            if (i + 1 < decoded->size() && (*decoded)[i + 1] == U'\n') ++i;
        } else {
            text.push_back(c);
        }
    }
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_trimmed_space(text[begin])) ++begin;
    while (end > begin && is_trimmed_space(text[end - 1])) --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) append_utf8(out, text[i]);
    return out;
}

std::string render_url(const std::filesystem::path& folder) {
    try {
        const auto bytes = read_whole_file(folder / "render_url.txt");
        if (!bytes) return DEFAULT_RENDER_URL;
        std::string address = render_address_from_bytes(*bytes);
        return address.empty() ? DEFAULT_RENDER_URL : address;
    } catch (...) {
        // A file too large for memory, or a path the platform cannot form.
        return DEFAULT_RENDER_URL;
    }
}

std::string render_url() {
    return render_url(base_dir());
}

std::string launch_url(std::string_view render_address, int port, std::int64_t unix_seconds) {
    std::string url{render_address};
    url += render_address.find('?') == std::string_view::npos ? "?" : "&";
    url += "_arch=1&_port=" + std::to_string(port) + "&_=" + std::to_string(unix_seconds);
    return url;
}

}  // namespace orvex
