#include "orvex_render/launcher/self_check.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvex_render/capture/png_encoder.h"

namespace orvex {
namespace {

std::uint32_t read_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Reads an 8-bit RGB PNG back into its rows; empty when anything is off.
std::vector<std::uint8_t> decode_rgb(const std::vector<std::uint8_t>& png, int width, int height) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin())) return {};
    std::vector<std::uint8_t> packed;
    bool header_ok = false, ended = false;
    for (std::size_t at = 8; at + 12 <= png.size() && !ended;) {
        const std::uint32_t size = read_u32(&png[at]);
        if (png.size() - at - 12 < size) return {};
        const std::uint8_t* type = &png[at + 4];
        if (crc32(0L, type, size + 4) != read_u32(type + 4 + size)) return {};
        const std::string name(type, type + 4);
        if (name == "IHDR")
            header_ok = size == 13 && read_u32(type + 4) == std::uint32_t(width) &&
                        read_u32(type + 8) == std::uint32_t(height) && type[12] == 8 &&
                        type[13] == 2;
        if (name == "IDAT") packed.insert(packed.end(), type + 4, type + 4 + size);
        ended = name == "IEND";
        at += 12 + size;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(height));
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (!header_ok || !ended ||
        uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) !=
            Z_OK ||
        raw_size != raw.size())
        return {};
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* out = &rows[y * stride];
        const std::uint8_t* up = y > 0 ? out - stride : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= 3 ? out[x - 3] : 0, b = up ? up[x] : 0,
                      c = up && x >= 3 ? up[x - 3] : 0;
            const int predicted = filter == 0   ? 0
                                  : filter == 1 ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : -1;
            if (predicted < 0) return {};
            out[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return rows;
}

void check_window_listing(WindowSystem& ws) {
    const std::vector<std::string> missing = ws.unresolved_entry_points();
    if (missing.empty()) return;
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    throw std::runtime_error("window-listing facility cannot be loaded: missing " + names);
}

void check_image_facility() {
    Picture probe{7, 5, {}};
    for (int i = 0; i < 7 * 5 * 3; ++i)
        probe.rgb.push_back(static_cast<std::uint8_t>(i * 37 + i / 3));
    if (decode_rgb(encode_png(probe), probe.width, probe.height) != probe.rgb)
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
