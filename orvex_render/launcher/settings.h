#pragma once
// The base folder, the render address and the launch URL.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The built-in render address; its host is a build setting.
extern const std::string DEFAULT_RENDER_URL;

// The folder that holds the running executable, whatever the working directory.
std::filesystem::path base_dir();

struct RenderAddress {
    std::string address;
    bool from_file = false;  // false: DEFAULT_RENDER_URL
    // "" unless render_url.txt is there but unusable: then the one line for standard
    // error that names the file, says what is wrong and that the built-in address is used.
    std::string problem;
};

// The trimmed text of render_url.txt in the folder, or DEFAULT_RENDER_URL when the
// file is missing, blank or unusable (a folder, unreadable, UTF-16, not UTF-8).
// Never fails.
RenderAddress render_url(const std::filesystem::path& folder);

// The settings file's text as the render address sees it: strict UTF-8 with a leading
// byte-order mark dropped, CR LF and lone CR read as LF, trimmed; std::nullopt when
// the bytes are not valid UTF-8. It takes the bytes over and turns them into the text
// in their own buffer.
std::optional<std::string> render_address_from_bytes(std::string bytes);

std::string launch_url(std::string_view render_address, int port, std::int64_t unix_seconds);

}  // namespace orvex
