#pragma once
// The base folder, the render address and the launch URL.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvex {

// The built-in render address; its host is a build setting.
extern const std::string DEFAULT_RENDER_URL;

// The folder that holds the running executable, whatever the working directory.
std::filesystem::path base_dir();

// The trimmed text of render_url.txt in the base folder, or DEFAULT_RENDER_URL
// when the file is missing, unreadable, not UTF-8 or blank. Never fails.
std::string render_url();
std::string render_url(const std::filesystem::path& folder);

// The settings file's text as the render address sees it: strict UTF-8 with CR LF
// and lone CR read as LF, trimmed; "" when the bytes are not valid UTF-8. It takes
// the bytes over and turns them into the text in their own buffer.
std::string render_address_from_bytes(std::string bytes);

std::string launch_url(std::string_view render_address, int port, std::int64_t unix_seconds);

}  // namespace orvex
