#pragma once
// For a host that shows the web app in a panel of its own and can run a script in
// its page: the capture as a data URL, and the script that feeds it to the app's
// file input and fits the layout to the panel.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "orvex_render/picture/picture.h"

namespace orvex {

// RFC 4648 standard alphabet with padding, no line breaks.
std::string base64(std::span<const std::uint8_t> bytes);

std::string png_data_url(const Picture& picture);

std::string inject_script(std::string_view data_url);

}  // namespace orvex
