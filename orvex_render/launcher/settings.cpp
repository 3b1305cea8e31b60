#include "orvex_render/launcher/settings.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "orvex_render/base/utf8_sequence.h"
#include "orvex_render/launcher/executable_path.h"

#ifndef ORVEX_RENDER_HOST
#define ORVEX_RENDER_HOST "tavrel.example"
#endif

namespace orvex {

const std::string DEFAULT_RENDER_URL = "https://" ORVEX_RENDER_HOST "/render";

namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool is_trimmed_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

RenderAddress built_in() {
    return {DEFAULT_RENDER_URL, false, {}};
}

RenderAddress built_in_because(std::string_view what_is_wrong) {
    return {DEFAULT_RENDER_URL, false,
            "Orvex: render_url.txt " + std::string{what_is_wrong} + "; the built-in address " +
                DEFAULT_RENDER_URL + " is used instead."};
}

// The whole file, or std::nullopt when it cannot be opened or the read breaks off
// (another program may hold it open without sharing it).
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Sized once from the file's length, so a large file is not copied over and over
    // as the buffer grows.
    std::string bytes;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) bytes.reserve(static_cast<std::size_t>(size));
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk), in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool starts_as_utf16(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

RenderAddress read_render_file(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return built_in();
    if (status.type() == std::filesystem::file_type::directory)
        return built_in_because("is a folder, not a file");
    // Opening a named pipe or a device would wait for a writer that may never come.
    if (!error && status.type() != std::filesystem::file_type::regular)
        return built_in_because("is not a plain file");
    std::optional<std::string> bytes = read_whole_file(path);
    if (!bytes) return built_in_because("could not be read (another program may hold it open)");
    if (starts_as_utf16(*bytes)) return built_in_because("is saved as UTF-16, not as UTF-8");
    std::optional<std::string> address = render_address_from_bytes(std::move(*bytes));
    if (!address) return built_in_because("is not valid UTF-8 text");
    // A blank file asks for nothing: the built-in address, said by nobody.
    if (address->empty()) return built_in();
    return {std::move(*address), true, {}};
}

}  // namespace

std::filesystem::path base_dir() {
    return executable_path().parent_path();
}

std::optional<std::string> render_address_from_bytes(std::string bytes) {
    // The text is never longer than the bytes, so it is written over them as they are
    // read, and a large file costs no second buffer.
    constexpr std::size_t none = std::string::npos;
    std::size_t written = 0;
    std::size_t first = none;  // the trimmed text is [first, end) of what is written
    std::size_t end = 0;
    // Notepad offers "UTF-8 with BOM"; the mark is no part of the address.
    std::size_t at = bytes.starts_with(UTF8_BYTE_ORDER_MARK) ? UTF8_BYTE_ORDER_MARK.size() : 0;
    while (at < bytes.size()) {
        const Utf8Sequence sequence = utf8_sequence_at(bytes, at);
        if (sequence.length == 0) return std::nullopt;
        if (sequence.code_point == U'\r') {
            bytes[written++] = '\n';
            at += at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (!is_trimmed_space(sequence.code_point)) {
            if (first == none) first = written;
            end = written + sequence.length;
        }
        for (std::size_t k = 0; k < sequence.length; ++k) bytes[written++] = bytes[at++];
    }
    if (first == none) return std::string{};
    bytes.resize(end);
    bytes.erase(0, first);
    return bytes;
}

RenderAddress render_url(const std::filesystem::path& folder) {
    try {
        return read_render_file(folder / "render_url.txt");
    } catch (...) {
        // A file too large for memory, or a path the platform cannot form.
        return built_in_because("could not be read");
    }
}

std::string launch_url(std::string_view render_address, int port, std::int64_t unix_seconds) {
    std::string url{render_address};
    url += render_address.find('?') == std::string_view::npos ? "?" : "&";
    url += "_arch=1&_port=" + std::to_string(port) + "&_=" + std::to_string(unix_seconds);
    return url;
}

}  // namespace orvex
