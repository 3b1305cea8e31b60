/*
 * Checks the window-system entry points first, then the PNG encoder by a round trip through the
 * decoder. The first check that fails throws, so the confirmation line is printed only after both
 * have passed.
 */
#include "orvex_render/launcher/self_check.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvex_render/picture/png_decoder.h"
#include "orvex_render/picture/png_encoder.h"

namespace orvex {
namespace {

void check_window_listing(WindowSystem& ws) {
    const std::vector<std::string> missing = ws.unresolved_entry_points();
    if (missing.empty()) return;
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    throw std::runtime_error("window-listing facility cannot be loaded: missing " + names);
}

void check_image_facility() {
    Picture probe{7, 5, {}};
    // Fills 7 x 5 pixels of three channels, 105 bytes, with changing values. The cast keeps the
    // low eight bits: i = 7 gives 259 + 2 = 261, stored as 5.
    for (int i = 0; i < 7 * 5 * 3; ++i)
        probe.rgb.push_back(static_cast<std::uint8_t>(i * 37 + i / 3));
    const std::optional<DecodedPng> decoded = decode_png(encode_png(probe));
    if (!decoded || decoded->width != 7 || decoded->height != 5 || decoded->channels != 3 ||
        decoded->pixels != probe.rgb)
        throw std::runtime_error(
            "image facility cannot be loaded: PNG encoding does not read back");
}

}  // namespace

int run_self_check(WindowSystem& ws, Console& out) {
    check_window_listing(ws);
    check_image_facility();
    out.line(
        "selfcheck OK \u2014 window listing and image facility (PNG encoder) load in this build");
    return 0;
}

}  // namespace orvex
