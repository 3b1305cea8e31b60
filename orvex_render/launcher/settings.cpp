#include "orvex_render/launcher/settings.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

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

// The length of the UTF-8 sequence at text[at], with its code point; 0 when no valid
// one starts there. Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t& code_point) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    std::size_t extra = 0;
    char32_t minimum = 0;
    if (b0 < 0x80) {
        code_point = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, code_point = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, code_point = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, code_point = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at <= extra) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        if ((b & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (b & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
        return 0;
    return extra + 1;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Sized once from the file's length, so a large file is not copied over and over
    // as the buffer grows.
    std::string bytes;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) bytes.reserve(static_cast<std::size_t>(size));
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk), in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::filesystem::path base_dir() {
    return executable_path().parent_path();
}

std::string render_address_from_bytes(std::string bytes) {
    // The text is never longer than the bytes, so it is written over them as they are
    // read, and a large file costs no second buffer.
    constexpr std::size_t none = std::string::npos;
    std::size_t written = 0;
    std::size_t first = none;  // the trimmed text is [first, end) of what is written
    std::size_t end = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = utf8_sequence(bytes, at, c);
        if (length == 0) return {};
        if (c == U'\r') {
            bytes[written++] = '\n';
            at += at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (!is_trimmed_space(c)) {
            if (first == none) first = written;
            end = written + length;
        }
        for (std::size_t k = 0; k < length; ++k) bytes[written++] = bytes[at++];
    }
    if (first == none) return {};
    bytes.resize(end);
    bytes.erase(0, first);
    return bytes;
}

std::string render_url(const std::filesystem::path& folder) {
    try {
        std::optional<std::string> bytes = read_whole_file(folder / "render_url.txt");
        if (!bytes) return DEFAULT_RENDER_URL;
        std::string address = render_address_from_bytes(std::move(*bytes));
        if (address.empty()) return DEFAULT_RENDER_URL;
        return address;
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
