#pragma once

#include <string_view>

#include "orvex_render/desktop/window_system.h"

namespace orvex {

// Opens the URL in the default browser. Only web addresses are handed on: the
// shell would start a program named by any other text. True when it was handed on
// and the launcher reported success.
bool open_in_browser(WindowSystem& ws, std::string_view url) noexcept;

}  // namespace orvex
