#pragma once

#include <cstddef>
#include <string_view>

#include "orvex_render/base/console.h"
#include "orvex_render/desktop/window_system.h"
#include "orvex_render/launcher/settings.h"

namespace orvex {

// The longest render address handed to the browser. Windows' own URL limit lies a
// little above it, and a longer address is more likely a pasted mistake than a web app.
constexpr std::size_t RENDER_ADDRESS_MAX_BYTES = 2048;

// Opens the launch URL of `render` in the default browser. Only web addresses free of
// control characters and no longer than RENDER_ADDRESS_MAX_BYTES are handed on: the
// shell would start a program named by any other text, and cuts an address at a NUL.
// True when it was handed on and the launcher reported success; otherwise one line
// on `err` says why the browser was not opened.
bool open_in_browser(WindowSystem& ws, Console& err, const RenderAddress& render,
                     std::string_view url) noexcept;

}  // namespace orvex
